// DesktopServices on a Linux desktop: desktop entries and mimeapps.list for
// the default application (a terminal program inside the terminal emulator,
// or passed over when there is none), our own Open With chooser, the file
// manager's property sheet over D-Bus, else our own property dialog, and the
// manual in the browser, else in our own viewer.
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
    bool showManual(const std::string& path) override;

    // The file's type and its parents, or the address's scheme handler type.
    static std::vector<std::string> TypesOf(const std::string& target);

private:
    QWidget* owner_;
    shell::Prompts& prompts_;
};

// Starts the command in a session of its own with its standard streams on
// /dev/null, its arguments passed as the bytes they are (a file name need not
// be valid UTF-8). False when it cannot be started.
bool Launch(const std::vector<std::string>& command);

}  // namespace vbk
