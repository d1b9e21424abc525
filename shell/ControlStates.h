// The four routines that switch the main window between idle, scanning and
// converting. Each touches exactly the elements of its own state and none of
// the run-state flags.
#pragma once

#include "jobs/MainView.h"

namespace vbk::shell {

constexpr const char* kConversionCompleteStatus = "Conversion complete. Press the New Job button to clear lists.";

void SetControlsPreFolderEnum(MainView& window);
void SetControlsPostFolderEnum(MainView& window);
void SetControlsPreConversion(MainView& window);
void SetControlsPostConversion(MainView& window);

}  // namespace vbk::shell
