// The job of one main window: its lists, the ways documents are added, the
// conversion run and the desktop routines, wired to one window port. Each part
// is a unit of its own; this only builds them in order and holds them.
#pragma once

#include "core/Options.h"
#include "jobs/Adding.h"
#include "jobs/Conversion.h"
#include "jobs/Desktop.h"
#include "jobs/DesktopRoutines.h"
#include "jobs/JobLists.h"
#include "jobs/MainView.h"
#include "jobs/RunPort.h"
#include "jobs/RunState.h"

namespace vbk {

struct Job {
    // The state is the window's: the Cancel button and the close check read the same flags.
    Job(MainView& view, DesktopServices& services, ConversionOptions& options, Preferences& preferences,
        RunState& state)
        : lists(view, state),
          adding(view, lists, options, preferences, state),
          port(view, state),
          conversion(view, lists, options, state, port),
          desktop(view, services, lists) {}
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    JobLists lists;
    Adding adding;
    WindowRunPort port;
    Conversion conversion;
    DesktopRoutines desktop;
};

}  // namespace vbk
