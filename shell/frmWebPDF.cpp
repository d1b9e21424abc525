/*
 * Asks for the web address of a PDF and returns it once it has passed CheckWebAddress.
 * AskWebAddress runs the dialog; OnOk either stores the checked address and closes, or shows the
 * reason for the refusal and leaves the dialog open.
 */
#include "shell/frmWebPDF.h"

#include "jobs/WebDocuments.h"
#include "shell/TextConvert.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace vbk {

frmWebPDF::frmWebPDF(QWidget* owner, shell::Prompts& prompts)
    : FixedDialog(owner, "frmWebPDF", "VERBATIK_FRMWEBPDF", text::kWebPdfCaption, QSize(374, 131), prompts) {
    Place(new QLabel(QString::fromLatin1(text::kWebPdfPrompt)), "lblPrompt", {12, 8, 343, 27})->setWordWrap(true);
    auto* lblURL = Place(new QLabel(QStringLiteral("PDF URL:")), "lblURL", {12, 48, 65, 24});
    txtURL_ = Place(new QLineEdit(QStringLiteral("http://")), "txtURL", {80, 45, 282, 24});
    lblURL->setBuddy(txtURL_);  // a screen reader names the box by it
    // QLineEdit's default limit is 32767 characters; an address has none.
    txtURL_->setMaxLength(std::numeric_limits<int>::max());
    cmdOK_ = Place(new QPushButton(QStringLiteral("OK")), "cmdOK", {101, 78, 80, 24});
    auto* cmdCancel = Place(new QPushButton(QStringLiteral("Cancel")), "cmdCancel", {187, 78, 80, 24});
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    txtURL_->setFocus();
}

// A refused address stays in the box for correction, and webPDFAddress_ is not touched.
void frmWebPDF::OnOk() {
    Trap(errors(), "FRMWEBPDF_CMDOK_BN_CLICKED", [&] {
        const WebAddressCheck check = CheckWebAddress(FromQt(txtURL_->text()));
        if (!check.accepted()) {
            shell::ShowMessage(prompts(), this, check.refusal, text::kInvalidUrlCaption, MessageIcon::Warning);
            txtURL_->setFocus();
            return;
        }
        // Stores the address from the check's result instead of the raw text of the box, and does
        // so before accept() ends the dialog.
        webPDFAddress_ = check.address;
        accept();
    });
}

// Returns a copy of the address, since the dialog that holds it is destroyed on return.
std::optional<std::string> AskWebAddress(QWidget* owner, shell::Prompts& prompts) {
    frmWebPDF dialog(owner, prompts);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.WebPDFAddress();
}

}  // namespace vbk
