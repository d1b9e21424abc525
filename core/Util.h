// Small helpers every part uses, kept once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vbk {

// The text without leading and trailing characters of blanks (spaces by default:
// what a box's text and a command tail are read as).
std::string_view TrimView(std::string_view text, std::string_view blanks = " ");
std::string TrimBlanks(std::string_view text, std::string_view blanks = " ");

// The standard error box's text, lines joined by CR LF, and its caption.
std::string ErrorBoxText(std::int16_t number, const std::string& message, const std::string& location);
constexpr const char* kErrorBoxCaption = "Verbatik - Error";

// Owns one open file descriptor and closes it when it goes; -1 owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Appends what is left to read to content, up to maxBytes in all; false on a
    // read error (errno tells) or when there is more than that.
    bool readAll(std::string& content, std::size_t maxBytes = std::string::npos) const;
    // Closing can report a write the disk refused late (network file systems).
    bool close();

private:
    int fd_;
};

}  // namespace vbk
