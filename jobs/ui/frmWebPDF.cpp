/*
 * Asks for a web address in a small modal dialog of fixed size and gives back only an address that
 * CheckWebAddress accepted. AskWebAddress runs the dialog; OK leads to OnOk, which stores the
 * checked address and then closes. A refusal or an exception is shown through Show and leaves the
 * dialog open for another try, and Cancel ends with no value.
 */
#include "jobs/ui/frmWebPDF.h"

#include "core/ErrorNumbers.h"
#include "jobs/WebDocuments.h"
#include "jobs/ui/TextConvert.h"
#include "jobs/ui/WidgetMainView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <limits>

namespace vbk {
namespace {

// Size of the whole window in pixels, frame included; ApplyOuterSize derives the inner size from
// it.
constexpr QSize kOuterSize(374, 131);

// The size is in pixels, not points, because the controls are placed at fixed pixel positions and
// larger text would not fit them.
QFont DialogFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

// Puts a widget at a fixed spot without a layout. The dialog becomes its parent and so deletes it;
// the pointer comes back with its own type so the caller can go on setting it up.
template <class W>
W* Place(QWidget* dialog, W* widget, const char* name, QRect geometry) {
    widget->setParent(dialog);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setFont(DialogFont());
    return widget;
}

}  // namespace

frmWebPDF::frmWebPDF(QWidget* owner, MessageFn message) : QDialog(owner), message_(std::move(message)) {
    setObjectName(QStringLiteral("frmWebPDF"));
    setProperty("windowClass", QStringLiteral("VERBATIK_FRMWEBPDF"));
    setWindowTitle(QString::fromLatin1(text::kWebPdfCaption));
    // A small caption bar without a system menu, hence no close box.
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFont(DialogFont());

    Place(this, new QLabel(QString::fromLatin1(text::kWebPdfPrompt)), "lblPrompt", {12, 8, 343, 27})->setWordWrap(true);
    Place(this, new QLabel(QStringLiteral("PDF URL:")), "lblURL", {12, 48, 65, 24});
    txtURL_ = Place(this, new QLineEdit(QStringLiteral("http://")), "txtURL", {80, 45, 282, 24});
    // QLineEdit's default limit is 32767 characters; an address has none.
    txtURL_->setMaxLength(std::numeric_limits<int>::max());
    cmdOK_ = Place(this, new QPushButton(QStringLiteral("OK")), "cmdOK", {101, 78, 80, 24});
    auto* cmdCancel = Place(this, new QPushButton(QStringLiteral("Cancel")), "cmdCancel", {187, 78, 80, 24});
    // Enter in the address box presses OK.
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // No frame is known yet, so this is a first guess that showEvent corrects.
    ApplyOuterSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres on the primary screen, not on the owner. With 1920 x 1080 the corner goes to
        // (1920 - 374) / 2 = 773 and (1080 - 131) / 2 = 474.
        move(area.x() + (area.width() - kOuterSize.width()) / 2, area.y() + (area.height() - kOuterSize.height()) / 2);
    }
    txtURL_->setFocus();
}

// Takes the frame's share off the outer size. A frame that adds 6 pixels in width and 28 in height
// leaves 368 x 103 inside.
void frmWebPDF::ApplyOuterSize() {
    const QRect frame = frameGeometry();
    setFixedSize(kOuterSize.width() - (frame.width() - width()), kOuterSize.height() - (frame.height() - height()));
}

void frmWebPDF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window manager's frame is known only once the window is shown.
    if (frameGeometry().size() != kOuterSize) ApplyOuterSize();
}

void frmWebPDF::Show(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (message_) {
        message_(text, caption, icon);
        return;
    }
    QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), QMessageBox::Ok, this);
    box.exec();
}

void frmWebPDF::OnOk() {
    try {
        const WebAddressCheck check = CheckWebAddress(FromQt(txtURL_->text()));
        if (!check.accepted()) {
            Show(check.refusal, text::kInvalidUrlCaption, MessageIcon::Warning);
            txtURL_->setFocus();
            return;
        }
        // The address must be stored before accept() ends exec(), since AskWebAddress reads it
        // right after.
        webPDFAddress_ = check.address;
        accept();
    } catch (...) {
        // Nothing may leave a Qt slot; the failure is shown and the dialog stays open.
        const auto failure = std::current_exception();
        Show("Error Number: " + std::to_string(ErrorNumberFor(failure)) +
                 "\r\nError Message: " + ErrorMessageFor(failure) + "\r\nLocation: FRMWEBPDF_CMDOK_BN_CLICKED",
             "Verbatik - Error", MessageIcon::Error);
    }
}

std::optional<std::string> AskWebAddress(QWidget* owner) {
    frmWebPDF dialog(owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The address is copied into the result before the local dialog is destroyed.
    return dialog.WebPDFAddress();
}

}  // namespace vbk
