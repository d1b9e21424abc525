// Text crosses into Qt through the one conversion the job windows use too:
// bytes in the locale's encoding on our side, QString on the widgets' side.
#pragma once

#include "shell/TextConvert.h"

#include <QString>
#include <string>

namespace vbk::shell {

using vbk::FromQt;
using vbk::ToQt;

// Message texts use CR LF between lines; a box shows each as one line break.
inline QString ToQtDisplay(const std::string& text) {
    return ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace vbk::shell
