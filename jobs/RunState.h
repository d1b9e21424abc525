// The windowed program's run-state flags, shared by the job routines and the
// main window; read and written on the user-interface thread only.
#pragma once

#include <cstdint>

namespace vbk {

struct RunState {
    std::int32_t ConversionInProgress = 0;
    std::int32_t CancelConversion = 0;
    std::int32_t FolderScanInProgress = 0;
    std::int32_t CancelFolderScan = 0;
};

}  // namespace vbk
