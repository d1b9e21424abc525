// Connects the job routines to the main window (the window port they talk to), its
// component, the desktop services, and the dispatcher's job commands, drops and
// the list files at start-up and shutdown.
#pragma once

#include "core/Automation.h"
#include "shell/AppState.h"
#include "shell/Prompts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vbk::shell {

class frmMain;

void ConnectJobRoutines(frmMain& window);

// The command line's PDF files and folders as the drop routine takes them: made
// absolute against the working folder, anything else left out, and last first,
// because drops are added last to first and the given order is to be kept.
std::vector<std::string> CommandLineDropItems(const std::vector<std::string>& arguments);

// Builds the window around component, connects the routines, runs start-up, then
// adds the files and folders named on the command line as a drop of them would.
std::unique_ptr<frmMain> StartMainWindow(AppState& state, Prompts& prompts, std::unique_ptr<Dispatch> component,
                                         const std::function<void(frmMain&)>& connectRoutines = ConnectJobRoutines,
                                         const std::vector<std::string>& arguments = {});

}  // namespace vbk::shell
