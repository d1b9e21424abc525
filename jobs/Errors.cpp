/*
 * Splits the exception held by a catch handler into number and message; outside a handler there is
 * none.
 */
#include "jobs/Errors.h"

namespace vbk {

void ReportCurrentException(ErrorReporter& reporter, std::string_view location) {
    const auto failure = std::current_exception();
    reporter.reportError(ErrorNumberFor(failure), ErrorMessageFor(failure), std::string(location));
}

}  // namespace vbk
