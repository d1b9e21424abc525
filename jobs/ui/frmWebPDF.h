// The Add Web-based PDF dialog.
#pragma once

#include "jobs/MainView.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace vbk {

// The accepted address, trimmed, or nothing when cancelled.
std::optional<std::string> AskWebAddress(QWidget* owner);

class frmWebPDF : public QDialog {
public:
    // How the dialog shows its messages; a message box over the dialog unless a test answers it.
    using MessageFn = std::function<void(const std::string& text, const std::string& caption, MessageIcon icon)>;

    explicit frmWebPDF(QWidget* owner, MessageFn message = {});

    // The address of the last accepted OK, trimmed.
    const std::string& WebPDFAddress() const { return webPDFAddress_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOk();
    void ApplyOuterSize();
    void Show(const std::string& text, const std::string& caption, MessageIcon icon);

    MessageFn message_;
    QLineEdit* txtURL_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    std::string webPDFAddress_;
};

}  // namespace vbk
