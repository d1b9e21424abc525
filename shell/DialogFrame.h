// The one frame every small modal window shares: an outer (frame) size that
// stays fixed once the window manager's frame is known, centring on the screen,
// a caption without system menu, Tahoma, and the error trap of its handlers.
#pragma once

#include "core/Util.h"
#include "jobs/Errors.h"
#include "shell/Prompts.h"

#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <string>

namespace vbk {

// A single-line box whose characters are shown masked, without a length limit.
QLineEdit* PasswordBox();

}  // namespace vbk

namespace vbk::shell {

QFont DialogFont(int pixelSize = 11);

// The frame around widget's client area as known at this moment (none before
// the window manager has framed it).
QMargins FrameMargins(const QWidget& widget);
// The client size that gives widget the outer (frame) size outer.
QSize ClientSizeFor(const QWidget& widget, QSize outer);

// Every box the dialog raises (its own messages, its error box) goes through
// the prompts handed in, owned by the dialog, so it shows above it.
class FixedDialog : public QDialog, private ErrorReporter {
public:
    // resizable: a sizing border (the About box) rather than a fixed dialog frame.
    FixedDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
                bool resizable, Prompts& prompts);
    // The job routines' windows: fixed, Tahoma on the window itself, Escape cancels.
    FixedDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
                Prompts& prompts);

protected:
    void showEvent(QShowEvent* event) override;
    // Escape acts only where a button with id 2 exists.
    void keyPressEvent(QKeyEvent* event) override;
    void setEscapeCancels(bool cancels) { escapeCancels_ = cancels; }
    // Places a control at client coordinates with the dialog font.
    template <class W>
    W* Place(W* widget, const char* name, int id, QRect geometry, int fontPixels = 11) {
        widget->setParent(this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setProperty("controlId", id);
        widget->setGeometry(geometry);
        widget->setFont(DialogFont(fontPixels));
        return widget;
    }
    // The same without a control id, in the window's own font.
    template <class W>
    W* Place(W* widget, const char* name, QRect geometry) {
        widget->setParent(this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(geometry);
        widget->setFont(font());
        return widget;
    }

    // Where the window's handlers trap to (Trap of jobs/Errors.h): a failing handler
    // is reported in the standard error box over the dialog and ends there,
    // leaving the dialog open.
    ErrorReporter& errors() { return *this; }
    // For the dialog's own boxes; their owner is the dialog.
    Prompts& prompts() { return prompts_; }

private:
    void ApplyOuterSize();

    QSize outer_;
    bool resizable_;
    bool escapeCancels_ = false;
    Prompts& prompts_;

    void reportError(int number, const std::string& message, const std::string& location) override;
};

}  // namespace vbk::shell
