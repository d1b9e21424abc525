// Every message box and file or folder dialog of the program goes through a
// Prompts handed to whoever shows one (the main window, each dialog, the desktop
// services), so a test answers them in advance and reads back what was shown.
#pragma once

#include "jobs/MainView.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vbk::shell {

// One set of box kinds for the window and the job routines.
using vbk::MessageAnswer;
using vbk::MessageButtons;
using vbk::MessageIcon;

struct MessageRequest {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

struct OpenFilesRequest {
    std::string title;
    std::string startFolder;
    // As Qt reads them: "PDF Documents (*.pdf)".
    std::vector<std::string> nameFilters;
    // Added to a name typed without an extension.
    std::string defaultSuffix;
    // Several files at once, or exactly one.
    bool multiple = true;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // owner may be null: the box then disables no window. A box raised from a
    // dialog has that dialog as owner, or it would open behind it, blocked.
    // Ok boxes answer Ok, the others Yes or No.
    virtual MessageAnswer message(QWidget* owner, const MessageRequest& request) = 0;
    // The chosen folder, or nothing when the user cancels.
    virtual std::optional<std::string> chooseFolder(QWidget* owner, const std::string& title,
                                                    const std::string& startFolder) = 0;
    // The picked files, none when the user cancels.
    virtual std::vector<std::string> chooseOpenFiles(QWidget* owner, const OpenFilesRequest& request) = 0;
};

// Qt's own boxes and dialogs, what the program hands in.
class QtPrompts final : public Prompts {
public:
    MessageAnswer message(QWidget* owner, const MessageRequest& request) override;
    std::optional<std::string> chooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& startFolder) override;
    std::vector<std::string> chooseOpenFiles(QWidget* owner, const OpenFilesRequest& request) override;
};

MessageAnswer ShowMessage(Prompts& prompts, QWidget* owner, const std::string& text, const std::string& caption,
                          MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);

// The standard error box over owner (null: none), through prompts. Without an
// owner it may be called from any thread: a worker's report is queued to the user-interface
// thread, shown there the next time that thread handles events, and the worker
// waits until it is dismissed. A user-interface thread that waits for workers
// must therefore handle events while it waits (frmMain::pumpEvents); a report
// that can no longer be shown (the program is ending) ends the wait.
void ShowErrorBox(Prompts& prompts, QWidget* owner, int number, const std::string& message,
                  const std::string& location);

}  // namespace vbk::shell
