// The Password Settings dialog: prompt for passwords, or the same passwords for all.
#pragma once

#include "core/Options.h"
#include "shell/DialogFrame.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vbk {

// Changes options only when the dialog closes with OK.
void ShowPasswordSettings(QWidget* owner, ConversionOptions& options, shell::Prompts& prompts);

class frmPasswordSettings : public shell::FixedDialog {
public:
    frmPasswordSettings(QWidget* owner, ConversionOptions& options, shell::Prompts& prompts);

private:
    void OnCreate();
    void OnOptionClicked();
    void OnOk();
    void EnablePasswords(bool enabled);

    ConversionOptions& options_;
    QRadioButton* optPrompt_ = nullptr;      // element 0
    QRadioButton* optSameForAll_ = nullptr;  // element 1
    QLabel* lblOwner_ = nullptr;
    QLabel* lblUser_ = nullptr;
    QLineEdit* txtOwner_ = nullptr;
    QLineEdit* txtUser_ = nullptr;
};

}  // namespace vbk
