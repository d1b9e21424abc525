// Shared pieces of the widget tests: scripted prompts, a settings folder of the
// test's own, and a main window built on the offscreen platform.
#pragma once

#include "shell/AppState.h"
#include "shell/JobWiring.h"
#include "shell/frmMain.h"
#include "tests/support/ScriptedComponent.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestFiles.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vbk::shell::test {

// A scripted PAGEMILL of the test's own, handed to the window.
inline std::unique_ptr<Dispatch> Component() {
    return std::make_unique<vbk::test::ScriptedComponent>(vbk::test::Script{});
}

// A settings file in the test's own folder, and the program state that reads it.
struct Harness {
    vbk::test::TempDir dir;
    AppState state;
    vbk::test::ScriptedPrompts prompts;

    Harness() { state.settingsFile = dir / "verbatik.ini"; }
    void settings(const std::string& text) { vbk::test::WriteFile(state.settingsFile, text); }
    // The window built around component, connect run before start-up.
    std::unique_ptr<frmMain> window(const std::function<void(frmMain&)>& connect = {},
                                    std::unique_ptr<Dispatch> component = Component()) {
        return StartMainWindow(state, prompts, std::move(component), connect);
    }
};

}  // namespace vbk::shell::test
