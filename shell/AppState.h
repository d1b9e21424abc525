// The windowed program's state for the whole process: the options record, the
// preferences, the run-state flags and the fixed paths.
#pragma once

#include "core/Options.h"

#include <cstdint>
#include <string>

namespace vbk::shell {

// Read and written on the user-interface thread only.
struct RunFlags {
    std::int32_t ConversionInProgress = 0;
    std::int32_t CancelConversion = 0;
    std::int32_t FolderScanInProgress = 0;
    std::int32_t CancelFolderScan = 0;
};

struct AppState {
    ConversionOptions options;
    Preferences prefs;
    RunFlags flags;
    std::string ProgramFolder;  // the executable's folder, with a trailing separator
    std::string settingsFile;
};

}  // namespace vbk::shell
