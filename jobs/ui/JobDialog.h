// The frame the job routines' small modal dialogs share: an outer (frame) size
// that stays fixed once the window manager's frame is known, centred on the
// screen, a caption without system menu, Tahoma, and the error trap.
#pragma once

#include "core/Util.h"

#include <QDialog>
#include <QLineEdit>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>

namespace vbk {

// The standard error box: error number, message, location.
using DialogErrorReport = std::function<void(int number, const std::string& message, const std::string& location)>;

// A single-line box whose characters are shown masked, without a length limit.
QLineEdit* PasswordBox();

class JobDialog : public QDialog {
public:
    // Without report, failures go to a plain standard error box.
    JobDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
              DialogErrorReport report);

protected:
    void showEvent(QShowEvent* event) override;

    // Places a control at client coordinates with the dialog font.
    template <class W>
    W* Place(W* widget, const char* name, QRect geometry) {
        widget->setParent(this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(geometry);
        widget->setFont(font());
        return widget;
    }

    // Runs body; a failure inside it is reported with location and the handler
    // ends there, leaving the dialog open.
    template <class Body>
    void Trap(const char* location, Body&& body) {
        try {
            body();
        } catch (...) {
            ReportCurrentException(location);
        }
    }

private:
    void ApplyOuterSize();
    void ReportCurrentException(const char* location);

    QSize outer_;
    DialogErrorReport report_;
};

}  // namespace vbk
