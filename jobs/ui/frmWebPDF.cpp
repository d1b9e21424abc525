#include "jobs/ui/frmWebPDF.h"

#include <stdexcept>

namespace vbk {
// TEMPORARY: replaced by the window itself.
std::optional<std::string> AskWebAddress(QWidget*) { throw std::logic_error("frmWebPDF not built"); }
}  // namespace vbk
