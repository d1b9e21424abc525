// The error trap every job routine uses: an unexpected failure becomes one
// standard error box with the routine's location, and the routine returns.
#pragma once

#include "core/ErrorNumbers.h"
#include "jobs/MainView.h"

#include <exception>
#include <string>

namespace vbk {

void ReportCurrentException(MainView& view, const std::string& location);

// Runs body; a failure is reported with location and swallowed.
// Returns false when body failed.
template <class Body>
bool Trap(MainView& view, const char* location, Body&& body) {
    try {
        body();
        return true;
    } catch (...) {
        ReportCurrentException(view, location);
        return false;
    }
}

}  // namespace vbk
