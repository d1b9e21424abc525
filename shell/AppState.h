// The windowed program's state for the whole process: the options record, the
// preferences, the run-state flags and the fixed paths.
#pragma once

#include "core/CallSink.h"
#include "core/Options.h"
#include "jobs/RunState.h"

#include <cstdint>
#include <string>

namespace vbk::shell {

// Read and written on the user-interface thread only; the job routines share them.
using RunFlags = vbk::RunState;

struct AppState {
    ConversionOptions options;
    Preferences prefs;
    RunFlags flags;
    std::string ProgramFolder;  // the executable's folder, with a trailing separator
    std::string settingsFile;   // found by start-up when empty
    // The sink the window's component is made with; each run routes it to itself.
    CallSinkRelay componentSink;
};

}  // namespace vbk::shell
