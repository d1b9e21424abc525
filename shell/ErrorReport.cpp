#include "shell/ErrorReport.h"

#include <cstdio>
#include <mutex>

namespace vbk::shell {

namespace {

void WriteToStandardError(std::int16_t number, const std::string& message, const std::string& location) {
    std::fprintf(stderr, "%s\n", ErrorBoxText(number, message, location).c_str());
}

std::mutex reporterLock;
ErrorReporter reporter = WriteToStandardError;

}  // namespace

std::string ErrorBoxText(std::int16_t number, const std::string& message, const std::string& location) {
    // A blank stands where a minus sign would.
    const std::string numberText = (number < 0 ? "" : " ") + std::to_string(number);
    const char* crlf = "\r\n";
    return std::string("An error has occurred") + crlf + crlf + "Error Number: " + numberText + crlf +
           "Error Message: " + message + crlf + "Location: " + location + crlf + crlf +
           "If this problem continues to occur," + crlf + "contact technical support for assistance.";
}

void ReportError(std::int16_t number, const std::string& message, const std::string& location) {
    ErrorReporter current;
    {
        std::lock_guard<std::mutex> hold(reporterLock);
        current = reporter;
    }
    if (current) current(number, message, location);
}

ErrorReporter SetErrorReporter(ErrorReporter next) {
    std::lock_guard<std::mutex> hold(reporterLock);
    ErrorReporter previous = std::move(reporter);
    reporter = next ? std::move(next) : ErrorReporter(WriteToStandardError);
    return previous;
}

void ReportCurrentException(std::string_view location) {
    const std::exception_ptr failure = std::current_exception();
    ReportError(static_cast<std::int16_t>(ErrorNumberFor(failure)), ErrorMessageFor(failure), std::string(location));
}

}  // namespace vbk::shell
