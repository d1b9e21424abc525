#include "jobs/Errors.h"

namespace vbk {

void ReportCurrentException(MainView& view, const std::string& location) {
    const auto failure = std::current_exception();
    view.reportError(ErrorNumberFor(failure), ErrorMessageFor(failure), location);
}

}  // namespace vbk
