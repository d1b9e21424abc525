/*
 * Builds the text of the error box and hands each error to one installed reporter function, shared
 * by the whole process and guarded by a mutex. Code that traps to ErrorBox() ends up in
 * ReportError, which calls whatever SetErrorReporter last installed, or the standard error writer
 * by default.
 */
#include "shell/ErrorReport.h"

#include <cstdio>
#include <mutex>

namespace vbk::shell {

namespace {

void WriteToStandardError(std::int16_t number, const std::string& message, const std::string& location) {
    std::fprintf(stderr, "%s\n", ErrorBoxText(number, message, location).c_str());
}

std::mutex reporterLock;
ReportFunction reporter = WriteToStandardError;

class ReportThroughBox final : public ErrorReporter {
public:
    void reportError(int number, const std::string& message, const std::string& location) override {
        ReportError(static_cast<std::int16_t>(number), message, location);
    }
};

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
    ReportFunction current;
    {
        // Only the copy is made under the lock. The reporter runs after it is freed, so it may
        // itself report an error or install another reporter without a deadlock.
        std::lock_guard<std::mutex> hold(reporterLock);
        current = reporter;
    }
    if (current) current(number, message, location);
}

ReportFunction SetErrorReporter(ReportFunction next) {
    std::lock_guard<std::mutex> hold(reporterLock);
    ReportFunction previous = std::move(reporter);
    // An empty function restores the default writer.
    reporter = next ? std::move(next) : ReportFunction(WriteToStandardError);
    return previous;
}

ErrorReporter& ErrorBox() {
    static ReportThroughBox box;
    return box;
}

}  // namespace vbk::shell
