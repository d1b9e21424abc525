// The word-wrap dialog: no wrapping, or a line length for later conversions.
#pragma once

#include "core/Options.h"
#include "shell/DialogFrame.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vbk::shell {

class frmWordWrap : public FixedDialog {
public:
    frmWordWrap(QWidget* owner, ConversionOptions& options, Prompts& prompts);

private:
    void OnCreate();
    void OnOptionClicked();
    void OnOk();

    ConversionOptions& options_;
    QRadioButton* optOn_ = nullptr;
    QRadioButton* optOff_ = nullptr;
    QLineEdit* txtLineLength_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
};

}  // namespace vbk::shell
