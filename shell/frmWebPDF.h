// The Add Web-based PDF dialog.
#pragma once

#include "jobs/MainView.h"
#include "shell/DialogFrame.h"

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace vbk {

// How the dialog shows its messages: the window's message boxes.
using WebMessageFn = std::function<void(const std::string& text, const std::string& caption, MessageIcon icon)>;

// The accepted address, trimmed, or nothing when cancelled.
std::optional<std::string> AskWebAddress(QWidget* owner, WebMessageFn message, vbk::ErrorReporter* reporter = nullptr);

class frmWebPDF : public shell::FixedDialog {
public:
    using MessageFn = WebMessageFn;

    frmWebPDF(QWidget* owner, MessageFn message, vbk::ErrorReporter* reporter = nullptr);

    // The address of the last accepted OK, trimmed.
    const std::string& WebPDFAddress() const { return webPDFAddress_; }

private:
    void OnOk();

    MessageFn message_;
    QLineEdit* txtURL_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    std::string webPDFAddress_;
};

}  // namespace vbk
