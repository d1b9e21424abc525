// What the job routines need of the main window. frmMain implements it; the
// tests answer it with a fake, so every routine runs without a display.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vbk {

enum class JobList { Pdf, TextFiles };

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButtons { Ok, YesNoDefaultNo };

enum class MessageAnswer { Ok, Yes, No };

class MainView {
public:
    virtual ~MainView() = default;

    // The two list controls. Removing an item leaves no item selected.
    virtual void appendListItem(JobList list, const std::string& text) = 0;
    virtual void removeListItem(JobList list, int position) = 0;
    virtual void clearList(JobList list) = 0;
    // The selected position, or -1.
    virtual int selectedListItem(JobList list) const = 0;
    // The title of the group box around the list.
    virtual void setListCaption(JobList list, const std::string& caption) = 0;

    // Replaces the status text and shows it at once, also inside a long scan.
    virtual void setStatusText(const std::string& text) = 0;

    // A message box owned by the main window.
    virtual MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons = MessageButtons::Ok) = 0;
    // The standard error box.
    virtual void reportError(int number, const std::string& message, const std::string& location) = 0;

    // The open-file dialog with multiple selection; full paths of the picked
    // files, empty when cancelled. filter is "Text|pattern" pairs.
    virtual std::vector<std::string> chooseOpenFiles(const std::string& title, const std::string& filter,
                                                     const std::string& defaultExtension,
                                                     const std::string& initialFolder) = 0;
    // The folder chooser; "" when cancelled.
    virtual std::string chooseFolder(const std::string& title, const std::string& initialFolder) = 0;

    // Handles every pending window event (keyboard shortcuts suppressed).
    virtual void processEvents() = 0;
    virtual void setWaitCursor(bool on) = 0;

    // Locks and unlocks the window's commands around a folder scan.
    virtual void SetControlsPreFolderEnum() = 0;
    virtual void SetControlsPostFolderEnum() = 0;

    // Runs task on the user-interface thread when it next handles events.
    // Callable from any thread.
    virtual void postToUiThread(std::function<void()> task) = 0;
};

}  // namespace vbk
