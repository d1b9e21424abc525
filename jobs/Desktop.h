// The desktop services behind View, Properties and Help: the user's default
// applications, an Open With chooser, and a file's property sheet.
#pragma once

#include <string>

namespace vbk {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Starts the application the desktop associates with the file or address.
    // False when no application is associated or it cannot be started.
    virtual bool openWithDefaultApplication(const std::string& target) = 0;

    // Our own Open With chooser for the file; returns after it has closed.
    // Throws when the chooser cannot be shown.
    virtual void chooseApplicationAndOpen(const std::string& path) = 0;

    // Asks the desktop's file manager to show the file's properties.
    // False when no file manager answers.
    virtual bool showPropertiesInFileManager(const std::string& path) = 0;

    // Our own property dialog, left open on its own. False when the file
    // cannot be described (it is gone, or cannot be read).
    virtual bool showPropertiesDialog(const std::string& path) = 0;

    // The HTML manual in the user's web browser, else in a viewer of our own.
    // False when the manual cannot be read.
    virtual bool showManual(const std::string& path) = 0;
};

}  // namespace vbk
