/*
 * Turns entries into list-file text and back, and moves that text to and from disk. Entries that
 * are not empty and hold no line break survive the round trip unchanged.
 */
#include "jobs/ListFiles.h"

#include "core/Paths.h"
#include "core/Util.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbk {
namespace {

// Reads errno, so it must follow the failed call before anything else can change it.
[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::string FormatListFile(const std::vector<std::string>& entries) {
    std::string content;
    std::size_t size = 0;
    // The 2 is for CR LF: "a" and "bc" need 3 + 4 = 7 bytes.
    for (const auto& entry : entries) size += entry.size() + 2;
    content.reserve(size);
    for (const auto& entry : entries) {
        content += entry;
        content += "\r\n";
    }
    return content;
}

std::vector<std::string> ParseListFile(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t size = content.size();
    while (start < size) {
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) end = size;
        if (end > start) lines.emplace_back(content, start, end - start);
        start = end + 1;
        // Steps over the LF of a CR LF pair: in "a\r\nb" the CR is at 1, and start moves from 2 to
        // 3.
        if (end < size && content[end] == '\r' && start < size && content[start] == '\n') ++start;
    }
    return lines;
}

std::string ReadListFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) ThrowErrno(path);
    std::string content;
    if (!fd.readAll(content)) ThrowErrno(path);
    return content;
}

void ReplaceFileContents(const std::string& path, const std::string& content) {
    ReplaceFileAtomically(path, content);
}

}  // namespace vbk
