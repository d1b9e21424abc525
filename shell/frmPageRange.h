// The page-range dialog: all pages, or a first and last page for later conversions.
#pragma once

#include "core/Options.h"
#include "shell/DialogFrame.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vbk::shell {

class frmPageRange : public FixedDialog {
public:
    frmPageRange(QWidget* owner, ConversionOptions& options, Prompts& prompts);

private:
    void OnCreate();
    void OnOptionClicked();
    void OnOk();

    ConversionOptions& options_;
    QRadioButton* optPagesFrom_ = nullptr;
    QRadioButton* optAll_ = nullptr;
    QLineEdit* txtFirstPage_ = nullptr;
    QLineEdit* txtLastPage_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace vbk::shell
