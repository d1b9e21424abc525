// Text crosses into Qt at the widget boundary only, in the locale's 8-bit
// encoding, so file names that are not valid UTF-8 survive the round trip.
#pragma once

#include <QString>
#include <string>

namespace vbk {

inline QString ToQt(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace vbk
