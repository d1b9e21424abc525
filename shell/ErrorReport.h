// The standard error box and the trap convention of the windowed program:
// a routine with a location text catches whatever fails inside it, reports it
// with ReportError and returns normally.
#pragma once

#include "core/ErrorNumbers.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vbk::shell {

// The numbers and messages are the core's, so job routines and the window agree.
using vbk::ErrorMessageFor;
using vbk::ErrorMessageText;
using vbk::ErrorNumberFor;
using vbk::NumberedError;

// The error box's text, lines joined by CR LF.
std::string ErrorBoxText(std::int16_t number, const std::string& message, const std::string& location);
constexpr const char* kErrorBoxCaption = "Verbatik - Error";

// Shows the error box (through the installed reporter) and returns when it is dismissed.
void ReportError(std::int16_t number, const std::string& message, const std::string& location);

using ErrorReporter = std::function<void(std::int16_t number, const std::string& message, const std::string& location)>;
// The windowed program installs the box; the default writes the text to standard error.
// Returns the reporter that was installed before.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Reports the exception being handled with the given location.
void ReportCurrentException(std::string_view location);

// Runs body; a failure inside it is reported with location and does not travel further.
template <class Body>
void Trap(std::string_view location, Body&& body) {
    try {
        body();
    } catch (...) {
        ReportCurrentException(location);
    }
}

}  // namespace vbk::shell
