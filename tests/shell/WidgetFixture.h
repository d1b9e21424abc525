// Shared pieces of the widget tests: recorded prompts, a settings folder of the
// test's own, and a main window built on the offscreen platform.
#pragma once

#include "shell/AppState.h"
#include "shell/JobWiring.h"
#include "shell/Prompts.h"
#include "shell/frmMain.h"
#include "tests/support/ScriptedComponent.h"
#include "tests/support/TestFiles.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vbk::shell::test {

class RecordingPrompts : public Prompts {
public:
    RecordingPrompts() { previous_ = SetPrompts(this); }
    ~RecordingPrompts() override { SetPrompts(previous_); }

    MessageAnswer message(QWidget* owner, const MessageRequest& request) override {
        messages.push_back(request);
        owners.push_back(owner);
        return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
    std::optional<std::string> chooseFolder(QWidget*, const std::string& title, const std::string& start) override {
        folderRequests.push_back(title + "|" + start);
        if (folders.empty()) return std::nullopt;
        auto next = folders.front();
        folders.pop_front();
        return next;
    }

    std::vector<std::string> chooseOpenFiles(QWidget* owner, const OpenFilesRequest& request) override {
        openRequests.push_back(request);
        owners.push_back(owner);
        return openAnswer;
    }

    std::vector<MessageRequest> messages;
    std::vector<OpenFilesRequest> openRequests;
    std::vector<std::string> openAnswer;
    std::vector<QWidget*> owners;
    std::vector<std::string> folderRequests;
    std::deque<std::optional<std::string>> folders;

private:
    Prompts* previous_ = nullptr;
};

// A scripted PAGEMILL of the test's own, handed to the window.
inline std::unique_ptr<Dispatch> Component() {
    return std::make_unique<vbk::test::ScriptedComponent>(vbk::test::Script{});
}

// A settings file in the test's own folder, and the program state that reads it.
struct Harness {
    vbk::test::TempDir dir;
    AppState state;
    RecordingPrompts prompts;

    Harness() { state.settingsFile = dir / "verbatik.ini"; }
    void settings(const std::string& text) { vbk::test::WriteFile(state.settingsFile, text); }
    // The window built around component, connect run before start-up.
    std::unique_ptr<frmMain> window(const std::function<void(frmMain&)>& connect = {},
                                    std::unique_ptr<Dispatch> component = Component()) {
        return StartMainWindow(state, std::move(component), connect);
    }
};

}  // namespace vbk::shell::test
