// The error trap every job routine uses: an unexpected failure becomes one
// standard error box with the routine's location, and the routine returns.
#pragma once

#include "jobs/MainView.h"

#include <exception>
#include <string>

namespace vbk {

// Error number for a failure: allocation 7, index 9, file not found 53,
// permission 70, path 76, disk full 61, automation 99, anything else 51.
int ErrorNumberFor(const std::exception_ptr& failure);
std::string ErrorMessageFor(const std::exception_ptr& failure);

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
