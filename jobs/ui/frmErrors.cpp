#include "jobs/ui/frmErrors.h"

#include <stdexcept>

namespace vbk {
// TEMPORARY: replaced by the window itself.
void ShowErrorList(QWidget*, const std::string&) { throw std::logic_error("frmErrors not built"); }
}  // namespace vbk
