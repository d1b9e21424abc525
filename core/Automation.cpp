/*
 * Converts an AutomationValue to a number or a text, and raises the shared error for unknown
 * members. Both conversions rule out two of the three held states first, so the final std::get
 * cannot miss.
 */
#include "core/Automation.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vbk {

double AutomationValue::toNumber() const {
    if (const double* n = std::get_if<double>(&value_)) return *n;
    if (isEmpty()) return 0.0;
    const std::string& text = std::get<std::string>(value_);
    double result = 0;
    // The whole text must be a number: "12" gives 12, but "12 ", "+12" and "" throw error 13.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc() || end != text.data() + text.size())
        throw AutomationError("Type mismatch: \"" + text + "\" is not a number", 13);
    return result;
}

std::string AutomationValue::toText() const {
    if (const std::string* t = std::get_if<std::string>(&value_)) return *t;
    if (isEmpty()) return {};
    const double n = std::get<double>(value_);
    char buffer[32];
    // Whole numbers below 1e15 print as plain digits, so 3.0 becomes "3".
    if (std::nearbyint(n) == n && std::fabs(n) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", n);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", n);
    return buffer;
}

void throwUnknownMember(const std::string& member) {
    throw AutomationError("Unknown name: " + member);
}

}  // namespace vbk
