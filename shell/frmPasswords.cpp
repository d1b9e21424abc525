/*
 * Asks for the owner and user password during a conversion and hands them back through the
 * caller's own variables. AskPasswords runs the dialog and reports whether it ended with OK. The
 * two kinds of result travel differently: the prompt mode is written as soon as the check box is
 * clicked, while the passwords are written only by OnOk.
 */
#include "shell/frmPasswords.h"

#include "shell/TextConvert.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace vbk {

// On false both password strings are unchanged, but promptForPasswords may have changed, so the
// caller should read it after either result.
bool AskPasswords(QWidget* owner, const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                  std::string& userPassword, shell::Prompts& prompts) {
    frmPasswords dialog(owner, text, promptForPasswords, ownerPassword, userPassword, prompts);
    return dialog.exec() == QDialog::Accepted;
}

// Three of the caller's variables are held by reference and must outlive the dialog.
frmPasswords::frmPasswords(QWidget* owner, const std::string& text, std::int32_t& promptForPasswords,
                           std::string& ownerPassword, std::string& userPassword, shell::Prompts& prompts)
    : FixedDialog(owner, "frmPasswords", "VERBATIK_FRMPASSWORDS", "PDF Passwords", QSize(312, 183), prompts),
      promptForPasswords_(promptForPasswords),
      ownerPassword_(ownerPassword),
      userPassword_(userPassword) {
    Trap(errors(), "FRMPASSWORDS_WM_CREATE", [&] {
        // An empty text falls back to a general request, so the label is not left blank.
        auto* message = Place(new QLabel(text.empty() ? QStringLiteral("Enter Passwords") : ToQt(text)), "lblMessage",
                              {12, 4, 294, 27});
        // A document's name is shown as it is, never read as markup.
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        auto* group = Place(new QGroupBox, "fraPasswords", {6, 28, 294, 72});
        auto* lblOwner = Place(new QLabel(QStringLiteral("Owner Password:")), "lblOwnerPassword", {12, 44, 95, 24});
        // The strings the caller passes in are not copied into the boxes; they serve for output
        // only.
        txtOwner_ = Place(PasswordBox(), "txtOwnerPassword", {113, 41, 177, 24});
        auto* lblUser = Place(new QLabel(QStringLiteral("User Password:")), "lblUserPassword", {12, 72, 95, 24});
        txtUser_ = Place(PasswordBox(), "txtUserPassword", {113, 68, 177, 24});
        // A screen reader names each box by its label.
        lblOwner->setBuddy(txtOwner_);
        lblUser->setBuddy(txtUser_);
        chkPrompt_ =
            Place(new QCheckBox(QStringLiteral("Prompt for Passwords?")), "chkPromptForPasswords", {12, 104, 138, 16});
        auto* cmdOK = Place(new QPushButton(QStringLiteral("OK")), "cmdOK", {71, 124, 80, 24});
        auto* cmdCancel = Place(new QPushButton(QStringLiteral("Cancel")), "cmdCancel", {157, 124, 80, 24});
        group->lower();  // beneath every control it frames or touches
        cmdOK->setDefault(true);
        // Any nonzero mode shows as checked. Setting the box does not emit clicked, so a value
        // such as 2 stays 2 until the user clicks, and then becomes 0 or 1.
        chkPrompt_->setChecked(promptForPasswords_ != 0);
        chkPrompt_->setFocus();
        // The mode changes at once, and stays changed when the prompt is cancelled.
        connect(chkPrompt_, &QCheckBox::clicked, this, [this](bool checked) { promptForPasswords_ = checked ? 1 : 0; });
        connect(cmdOK, &QPushButton::clicked, this, [this] { OnOk(); });
        connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    });
}

// Both texts are converted into locals before either string of the caller is replaced, so a failed
// conversion cannot leave one new and one old. Empty boxes are accepted and give empty strings.
void frmPasswords::OnOk() {
    Trap(errors(), "FRMPASSWORDS_CMDOK_BN_CLICKED", [&] {
        // Exactly as typed: a blank may belong to the password.
        std::string owner = FromQt(txtOwner_->text());
        std::string user = FromQt(txtUser_->text());
        ownerPassword_ = std::move(owner);
        userPassword_ = std::move(user);
        accept();
    });
}

}  // namespace vbk
