// Text crosses into Qt only here: bytes in the locale's encoding on our side,
// QString on the widgets' side, so file names that are not valid UTF-8 survive.
#pragma once

#include <QString>
#include <string>

namespace vbk::shell {

inline QString ToQt(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}
inline std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Message texts use CR LF between lines; a box shows each as one line break.
inline QString ToQtDisplay(const std::string& text) {
    return ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace vbk::shell
