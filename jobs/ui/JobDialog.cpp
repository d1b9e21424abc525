/*
 * Sets up a fixed-size modal dialog and turns exceptions from its handlers into an error report.
 * The given size covers the whole window with its frame, so the client size is worked out in the
 * constructor and again on showing, when the real frame may differ. Trap leads here from its catch
 * block, and an installed report takes the place of the message box.
 */
#include "jobs/ui/JobDialog.h"

#include "core/ErrorNumbers.h"
#include "jobs/ui/TextConvert.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <limits>

namespace vbk {

// The box has no parent yet; Place gives it one, which then owns and deletes it.
QLineEdit* PasswordBox() {
    auto* box = new QLineEdit;
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

JobDialog::JobDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
                     DialogErrorReport report)
    : QDialog(owner), outer_(outer), report_(std::move(report)) {
    setObjectName(QString::fromLatin1(name));
    setProperty("windowClass", QString::fromLatin1(windowClass));
    setWindowTitle(QString::fromLatin1(caption));
    // A caption without system menu, hence no close button; no sizing border.
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setSizeGripEnabled(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    ApplyOuterSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
}

void JobDialog::ApplyOuterSize() {
    const QRect frame = frameGeometry();
    // setFixedSize takes the client size: with an outer width of 400 and a frame adding 8, it
    // becomes 392.
    setFixedSize(outer_.width() - (frame.width() - width()), outer_.height() - (frame.height() - height()));
}

void JobDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame is known only once the window manager has decorated the window.
    if (frameGeometry().size() != outer_) ApplyOuterSize();
}

void JobDialog::ReportCurrentException(const char* location) {
    // Works only while an exception is being handled, as in Trap's catch block; elsewhere
    // std::current_exception() is null.
    const auto failure = std::current_exception();
    const int number = ErrorNumberFor(failure);
    const std::string message = ErrorMessageFor(failure);
    if (report_) {
        report_(number, message, location);
        return;
    }
    // A number that is not negative gets a space where the sign would stand. Message and location
    // are put in together, so a "%4" inside the message is not mistaken for a placeholder.
    const QString text = QString(
                             "An error has occurred\r\n\r\nError Number: %1%2\r\nError Message: %3\r\n"
                             "Location: %4\r\n\r\nIf this problem continues to occur,\r\n"
                             "contact technical support for assistance.")
                             .arg(number < 0 ? "" : " ")
                             .arg(number)
                             .arg(ToQt(message), QString::fromLatin1(location));
    QMessageBox::critical(this, QStringLiteral("Verbatik - Error"), text);
}

}  // namespace vbk
