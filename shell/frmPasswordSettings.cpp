/*
 * Edits how a conversion gets PDF passwords: by asking each time, or by using one stored owner and
 * user password for all documents. ShowPasswordSettings runs the dialog on the caller's options.
 * OnCreate loads the current mode, and EnablePasswords keeps the labels and boxes in step with the
 * selected radio button. OnOk writes the mode and both passwords together, and Cancel writes
 * nothing.
 */
#include "shell/frmPasswordSettings.h"

#include "shell/TextConvert.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

namespace vbk {

// Blocks until the dialog closes. The result of exec() is not needed, since OnOk has already
// written the options by then.
void ShowPasswordSettings(QWidget* owner, ConversionOptions& options, shell::Prompts& prompts) {
    frmPasswordSettings dialog(owner, options, prompts);
    dialog.exec();
}

// Keeps a reference to options, which must therefore outlive the dialog.
frmPasswordSettings::frmPasswordSettings(QWidget* owner, ConversionOptions& options, shell::Prompts& prompts)
    : FixedDialog(owner, "frmPasswordSettings", "VERBATIK_FRMPASSWORDSETTINGS", "Password Settings", QSize(317, 189),
                  prompts),
      options_(options) {
    Trap(errors(), "FRMPASSWORDSETTINGS_WM_CREATE", [&] {
        auto* group = Place(new QGroupBox, "fraPasswordSettings", {4, 0, 300, 127});
        optPrompt_ = Place(new QRadioButton(QStringLiteral("Prompt for passwords when a PDF requires")),
                           "optPromptForPassword0", {16, 13, 280, 24});
        optSameForAll_ = Place(new QRadioButton(QStringLiteral("Use same passwords for all PDFs that require them")),
                               "optPromptForPassword1", {16, 37, 280, 24});
        lblOwner_ = Place(new QLabel(QStringLiteral("Owner Password:")), "lblOwnerPassword", {32, 68, 95, 24});
        txtOwner_ = Place(PasswordBox(), "txtOwnerPassword", {129, 65, 166, 24});
        lblUser_ = Place(new QLabel(QStringLiteral("User Password:")), "lblUserPassword", {32, 95, 95, 24});
        txtUser_ = Place(PasswordBox(), "txtUserPassword", {129, 93, 166, 24});
        // A screen reader names each box by its label.
        lblOwner_->setBuddy(txtOwner_);
        lblUser_->setBuddy(txtUser_);
        auto* cmdOK = Place(new QPushButton(QStringLiteral("OK")), "cmdOK", {71, 131, 80, 24});
        auto* cmdCancel = Place(new QPushButton(QStringLiteral("Cancel")), "cmdCancel", {157, 131, 80, 24});
        // Beneath every control it frames or touches.
        group->lower();
        cmdOK->setDefault(true);
        // Both buttons share one handler, which looks at which of them is checked. setChecked()
        // does not emit clicked, so OnCreate has to call EnablePasswords itself.
        connect(optPrompt_, &QRadioButton::clicked, this, [this] { OnOptionClicked(); });
        connect(optSameForAll_, &QRadioButton::clicked, this, [this] { OnOptionClicked(); });
        connect(cmdOK, &QPushButton::clicked, this, [this] { OnOk(); });
        connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
        // Comes after every control exists, because EnablePasswords touches both labels and both
        // boxes.
        OnCreate();
    });
}

// PromptForPasswords is 0 for shared passwords; other values select the prompt mode. Stored
// passwords are shown in the shared mode only.
void frmPasswordSettings::OnCreate() {
    if (options_.PromptForPasswords == 0) {
        optSameForAll_->setChecked(true);
        txtOwner_->setText(ToQt(options_.MasterOwnerPassword));
        txtUser_->setText(ToQt(options_.MasterUserPassword));
        // Enabling does not clear the boxes, so the passwords set just above stay.
        EnablePasswords(true);
    } else {
        optPrompt_->setChecked(true);
        EnablePasswords(false);
    }
}

void frmPasswordSettings::OnOptionClicked() {
    Trap(errors(), "FRMPASSWORDSETTINGS_OPTPROMPTFORPASSWORD_BN_CLICKED",
         [&] { EnablePasswords(optSameForAll_->isChecked()); });
}

// Disabled boxes are emptied; enabled ones keep what they hold.
void frmPasswordSettings::EnablePasswords(bool enabled) {
    // Switching to the prompt mode drops what was typed, and switching back shows empty boxes, not
    // the stored passwords.
    if (!enabled) {
        txtOwner_->clear();
        txtUser_->clear();
    }
    // The casts give the list one element type; labels and line edits have different pointer
    // types, from which the loop could not deduce one.
    for (QWidget* w : {static_cast<QWidget*>(lblOwner_), static_cast<QWidget*>(txtOwner_),
                       static_cast<QWidget*>(lblUser_), static_cast<QWidget*>(txtUser_)})
        w->setEnabled(enabled);
}

void frmPasswordSettings::OnOk() {
    Trap(errors(), "FRMPASSWORDSETTINGS_CMDOK_BN_CLICKED", [&] {
        // Worked out first, so a failure part-way changes nothing.
        const bool prompt = optPrompt_->isChecked();
        // In the prompt mode both passwords become empty, so OK also erases those stored before.
        // In the shared mode the blanks around each are trimmed, and an empty box is accepted as
        // an empty password.
        std::string owner = prompt ? std::string() : TrimBlanks(FromQt(txtOwner_->text()));
        std::string user = prompt ? std::string() : TrimBlanks(FromQt(txtUser_->text()));
        options_.PromptForPasswords = prompt ? 1 : 0;
        options_.MasterOwnerPassword = std::move(owner);
        options_.MasterUserPassword = std::move(user);
        accept();
    });
}

}  // namespace vbk
