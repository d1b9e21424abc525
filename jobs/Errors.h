// The one error trap: an unexpected failure becomes one standard error box
// with the routine's location, and the routine returns.
#pragma once

#include "core/ErrorNumbers.h"

#include <exception>
#include <string>
#include <string_view>

namespace vbk {

// Where a trapped failure goes: the standard error box (number, message, location).
class ErrorReporter {
public:
    // Callable from any thread where the implementation says so (the window's view).
    virtual void reportError(int number, const std::string& message, const std::string& location) = 0;

protected:
    ~ErrorReporter() = default;
};

// Reports the exception being handled with the given location.
void ReportCurrentException(ErrorReporter& reporter, std::string_view location);

// Runs body; a failure is reported with location and swallowed.
// Returns false when body failed.
template <class Body>
bool Trap(ErrorReporter& reporter, std::string_view location, Body&& body) {
    try {
        body();
        return true;
    } catch (...) {
        ReportCurrentException(reporter, location);
        return false;
    }
}

}  // namespace vbk
