// The password prompt a conversion run shows for a protected document.
#pragma once

#include "shell/DialogFrame.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;

namespace vbk {

// See MainView::askPasswords.
bool AskPasswords(QWidget* owner, const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                  std::string& userPassword, shell::Prompts& prompts);

// Accepted with OK only; the check box writes promptForPasswords on every click.
class frmPasswords : public shell::FixedDialog {
public:
    frmPasswords(QWidget* owner, const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                 std::string& userPassword, shell::Prompts& prompts);

private:
    void OnOk();

    std::int32_t& promptForPasswords_;
    std::string& ownerPassword_;
    std::string& userPassword_;
    QLineEdit* txtOwner_ = nullptr;
    QLineEdit* txtUser_ = nullptr;
    QCheckBox* chkPrompt_ = nullptr;
};

}  // namespace vbk
