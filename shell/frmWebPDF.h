// The Add Web-based PDF dialog.
#pragma once

#include "jobs/MainView.h"
#include "shell/DialogFrame.h"

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace vbk {

// The accepted address, trimmed, or nothing when cancelled.
std::optional<std::string> AskWebAddress(QWidget* owner, shell::Prompts& prompts);

class frmWebPDF : public shell::FixedDialog {
public:
    // A refused address is told in a box over the dialog, through prompts.
    frmWebPDF(QWidget* owner, shell::Prompts& prompts);

    // The address of the last accepted OK, trimmed.
    const std::string& WebPDFAddress() const { return webPDFAddress_; }

private:
    void OnOk();

    QLineEdit* txtURL_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    std::string webPDFAddress_;
};

}  // namespace vbk
