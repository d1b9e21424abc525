// The Password Settings dialog: prompt for passwords, or the same passwords for all.
#pragma once

#include "core/Options.h"

class QWidget;

namespace vbk {

// Changes options only when the dialog closes with OK.
void ShowPasswordSettings(QWidget* owner, ConversionOptions& options);

}  // namespace vbk
