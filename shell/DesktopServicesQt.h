// DesktopServices on a Linux desktop: desktop entries and mimeapps.list for
// the default application, our own Open With chooser, the file manager's
// property sheet over D-Bus, else our own property dialog.
#pragma once

#include "jobs/Desktop.h"
#include "shell/Prompts.h"

#include <string>
#include <vector>

class QWidget;

namespace vbk {

class DesktopServicesQt : public DesktopServices {
public:
    DesktopServicesQt(QWidget* owner, shell::Prompts& prompts) : owner_(owner), prompts_(prompts) {}

    bool openWithDefaultApplication(const std::string& target) override;
    void chooseApplicationAndOpen(const std::string& path) override;
    bool showPropertiesInFileManager(const std::string& path) override;
    bool showPropertiesDialog(const std::string& path) override;

    // The file's type and its parents, or the address's scheme handler type.
    static std::vector<std::string> TypesOf(const std::string& target);

private:
    QWidget* owner_;
    shell::Prompts& prompts_;
};

}  // namespace vbk
