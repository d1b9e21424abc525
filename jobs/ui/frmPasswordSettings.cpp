#include "jobs/ui/frmPasswordSettings.h"

#include <stdexcept>

namespace vbk {
// TEMPORARY: replaced by the window itself.
void ShowPasswordSettings(QWidget*, ConversionOptions&) { throw std::logic_error("frmPasswordSettings not built"); }
}  // namespace vbk
