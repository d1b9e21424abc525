// The error list window: a conversion run's error records, read-only, modal.
#pragma once

#include <string>

class QWidget;

namespace vbk {

// Shows records unchanged over owner until the user closes the window.
void ShowErrorList(QWidget* owner, const std::string& records);

}  // namespace vbk
