// The windowed program from process start to exit.
#pragma once

namespace vbk::shell {

// Creates the main window, runs the event loop while it exists, and returns the
// exit code, which is always 0.
int RunVerbatik(int argc, char** argv);

}  // namespace vbk::shell
