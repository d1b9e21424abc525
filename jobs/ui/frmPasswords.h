// The password prompt a conversion run shows for a protected document.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace vbk {

// See MainView::askPasswords.
bool AskPasswords(QWidget* owner, const std::string& text, std::int32_t& promptForPasswords,
                  std::string& ownerPassword, std::string& userPassword);

}  // namespace vbk
