#include "jobs/ui/frmPasswords.h"

#include <stdexcept>

namespace vbk {
// TEMPORARY: replaced by the window itself.
bool AskPasswords(QWidget*, const std::string&, std::int32_t&, std::string&, std::string&) {
    throw std::logic_error("frmPasswords not built");
}
}  // namespace vbk
