// The Add Web-based PDF dialog.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace vbk {

// The accepted address, trimmed, or nothing when cancelled.
std::optional<std::string> AskWebAddress(QWidget* owner);

}  // namespace vbk
