// The four routines that switch the main window between idle, scanning and
// converting. Each touches exactly the elements of its own state and none of
// the run-state flags.
#pragma once

#include "shell/ShellWindow.h"

namespace vbk::shell {

constexpr const char* kConversionCompleteStatus = "Conversion complete. Press the New Job button to clear lists.";

void SetControlsPreFolderEnum(ShellWindow& window);
void SetControlsPostFolderEnum(ShellWindow& window);
void SetControlsPreConversion(ShellWindow& window);
void SetControlsPostConversion(ShellWindow& window);

}  // namespace vbk::shell
