// DesktopServices on a Linux desktop: desktop entries and mimeapps.list for
// the default application, our own Open With chooser, the file manager's
// property sheet over D-Bus, else our own property dialog.
#pragma once

#include "jobs/Desktop.h"

#include <string>
#include <vector>

class QWidget;

namespace vbk {

class DesktopServicesQt : public DesktopServices {
public:
    explicit DesktopServicesQt(QWidget* owner) : owner_(owner) {}

    bool openWithDefaultApplication(const std::string& target) override;
    void chooseApplicationAndOpen(const std::string& path) override;
    bool showPropertiesInFileManager(const std::string& path) override;
    bool showPropertiesDialog(const std::string& path) override;

    // The file's type and its parents, or the address's scheme handler type.
    static std::vector<std::string> TypesOf(const std::string& target);

private:
    QWidget* owner_;
};

}  // namespace vbk
