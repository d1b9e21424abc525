// The standard error box and the trap convention of the windowed program:
// a routine with a location text catches whatever fails inside it, reports it
// with ReportError and returns normally.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vbk::shell {

// The message that belongs to an error number; "No Error" for 0, "" when unknown.
std::string ErrorMessageText(int number);

// The error box's text, lines joined by CR LF.
std::string ErrorBoxText(std::int16_t number, const std::string& message, const std::string& location);
constexpr const char* kErrorBoxCaption = "Verbatik - Error";

// A failure that carries its own error number (used where a routine fails on purpose).
class NumberedError : public std::runtime_error {
public:
    explicit NumberedError(int number) : std::runtime_error(ErrorMessageText(number)), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// Maps an exception to its error number: allocation 7, index 9, file not found 53,
// permission 70, path 76, disk full 61, automation 99 (or the error's own number),
// anything else 51.
int ErrorNumberFor(std::exception_ptr failure);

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
