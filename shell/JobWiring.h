// Connects the job routines to the main window: the window's one view, its
// component, the desktop services, and the dispatcher's job commands, drops and
// the list files at start-up and shutdown.
#pragma once

#include "core/Automation.h"
#include "shell/AppState.h"

#include <functional>
#include <memory>

namespace vbk::shell {

class frmMain;

void ConnectJobRoutines(frmMain& window);

// Builds the window around component, connects the routines, runs start-up.
std::unique_ptr<frmMain> StartMainWindow(AppState& state, std::unique_ptr<Dispatch> component,
                                         const std::function<void(frmMain&)>& connectRoutines = ConnectJobRoutines);

}  // namespace vbk::shell
