// The component's own debug output: lines on standard error, only when the
// environment sets PAGEMILL_DEBUG (to anything but 0). Internal header.
#pragma once

namespace pagemill {

bool DebugOutput();

// One line, "pagemill[<process>]: " and the printf-style text; nothing unless DebugOutput().
void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pagemill
