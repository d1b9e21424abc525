// Every message box and folder chooser of the shell goes through here, so a
// test can answer them in advance and read back what was shown.
#pragma once

#include "jobs/MainView.h"

#include <optional>
#include <string>

class QWidget;

namespace vbk::shell {

using vbk::MessageIcon;  // one set of icons for the window and the job routines
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    bool defaultNo = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // owner may be null: the box then disables no window.
    virtual MessageAnswer message(QWidget* owner, const MessageRequest& request) = 0;
    // The chosen folder, or nothing when the user cancels.
    virtual std::optional<std::string> chooseFolder(QWidget* owner, const std::string& title,
                                                    const std::string& startFolder) = 0;
};

// The installed prompts; Qt's own dialogs unless a test installed others.
Prompts& CurrentPrompts();
// Installs prompts (nullptr restores Qt's dialogs); returns the previous ones.
Prompts* SetPrompts(Prompts* prompts);

MessageAnswer ShowMessage(QWidget* owner, const std::string& text, const std::string& caption, MessageIcon icon,
                          MessageButtons buttons = MessageButtons::Ok, bool defaultNo = false);

// Installs the error box as the reporter of ReportError. It may be called from
// any thread; the box is shown on the user-interface thread without an owner.
void InstallErrorBox();

}  // namespace vbk::shell
