// The standard error box of the windowed program: a routine with a location
// text traps whatever fails inside it (Trap of jobs/Errors.h, on ErrorBox()),
// reports it with ReportError and returns normally.
#pragma once

#include "core/ErrorNumbers.h"
#include "jobs/Errors.h"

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

using ReportFunction = std::function<void(std::int16_t number, const std::string& message, const std::string& location)>;
// The windowed program installs the box; the default writes the text to standard error.
// Returns the function that was installed before.
ReportFunction SetErrorReporter(ReportFunction reporter);

// The reporter the window's own routines trap to: ReportError.
ErrorReporter& ErrorBox();

}  // namespace vbk::shell
