// Connects the job routines to the main window: the window as the jobs' view,
// the desktop services, and the dispatcher's job commands, drops and the list
// files at start-up and shutdown.
#pragma once

namespace vbk::shell {

class frmMain;

void ConnectJobRoutines(frmMain& window);

}  // namespace vbk::shell
