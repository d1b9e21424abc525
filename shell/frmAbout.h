// The About box: icon, title, version and publisher from the application information.
#pragma once

#include "shell/DialogFrame.h"

#include <string>

class QLabel;

namespace vbk::shell {

// "Version: 1.2.0 build 11" for the application information.
std::string VersionLine(int major, int minor, int revision, int build);

class frmAbout : public FixedDialog {
public:
    frmAbout(QWidget* owner, Prompts& prompts);

private:
    QLabel* lblTitle_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblPublisher_ = nullptr;
};

}  // namespace vbk::shell
