// Helpers shared by the small modal windows: an outer (frame) size that stays
// fixed once the window manager's frame is known, centring on the screen, fonts.
#pragma once

#include "core/Util.h"

#include <QDialog>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <string>

namespace vbk::shell {

QFont DialogFont(int pixelSize = 11);

// The frame around widget's client area as known at this moment (none before
// the window manager has framed it).
QMargins FrameMargins(const QWidget& widget);
// The client size that gives widget the outer (frame) size outer.
QSize ClientSizeFor(const QWidget& widget, QSize outer);

class FixedDialog : public QDialog {
public:
    // resizable: a sizing border (the About box) rather than a fixed dialog frame.
    FixedDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
                bool resizable);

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

private:
    void ApplyOuterSize();

    QSize outer_;
    bool resizable_;
    bool escapeCancels_ = false;
};

}  // namespace vbk::shell
