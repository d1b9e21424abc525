/*
 * Trims text, words the standard error box, and reads and closes owned file descriptors.
 */
#include "core/Util.h"

#include <unistd.h>
#include <cerrno>

namespace vbk {

// The result points into text, which must outlive it. For " ab " the first kept index is 1 and the
// last 2, giving length 2; text made only of blanks gives an empty view.
std::string_view TrimView(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string TrimBlanks(std::string_view text, std::string_view blanks) {
    return std::string(TrimView(text, blanks));
}

std::string ErrorBoxText(std::int16_t number, const std::string& message, const std::string& location) {
    // A blank stands where a minus sign would.
    const std::string numberText = (number < 0 ? "" : " ") + std::to_string(number);
    const char* crlf = "\r\n";
    return std::string("An error has occurred") + crlf + crlf + "Error Number: " + numberText + crlf +
           "Error Message: " + message + crlf + "Location: " + location + crlf + crlf +
           "If this problem continues to occur," + crlf + "contact technical support for assistance.";
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// The limit covers what content already held, too. On failure content keeps what was read so far.
// A read interrupted by a signal is repeated.
bool FileDescriptor::readAll(std::string& content, std::size_t maxBytes) const {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > maxBytes) return false;
    }
}

// The member becomes -1 before the close, so the destructor cannot close the same number again
// after it has been reused.
bool FileDescriptor::close() {
    return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace vbk
