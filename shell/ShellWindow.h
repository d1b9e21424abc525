// What the shell's routines need of the main window. frmMain implements it with
// widgets; the logic tests implement it with a fake, so no display is needed.
#pragma once

#include <string>

namespace vbk::shell {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

class ShellWindow {
public:
    virtual ~ShellWindow() = default;

    // Menu bar entries and items, found by command id.
    virtual void setMenuChecked(int commandId, bool checked) = 0;
    virtual void setMenuEnabled(int commandId, bool enabled) = 0;
    virtual void redrawMenuBar() = 0;

    // Toolbar buttons, through the Toolbar routines.
    virtual void disableToolbarButton(int toolbarId, int buttonId) = 0;
    virtual void enableToolbarButton(int toolbarId, int buttonId) = 0;

    // Controls, found by control id.
    virtual void setControlEnabled(int controlId, bool enabled) = 0;
    virtual bool isOptionSelected(int controlId) const = 0;
    virtual void selectOption(int controlId) = 0;  // clears the other option of its group
    virtual std::string destinationFolderText() const = 0;
    virtual void setDestinationFolderText(const std::string& text) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setStatusText(const std::string& text) = 0;

    // Geometry for the layout rule: outer window size and control sizes in pixels.
    virtual WindowSize outerSize() const = 0;
    virtual void setOuterSize(WindowSize size) = 0;  // the size limits apply
    virtual WindowSize controlSize(int controlId) const = 0;
    virtual void setControlSize(int controlId, WindowSize size) = 0;
    virtual void setControlX(int controlId, int x) = 0;
};

}  // namespace vbk::shell
