#include "jobs/ListFiles.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbk {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void WriteAll(int fd, const std::string& content, const std::string& path) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(path);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

std::string FormatListFile(const std::vector<std::string>& entries) {
    std::string content;
    std::size_t size = 0;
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
        if (end < size && content[end] == '\r' && start < size && content[start] == '\n') ++start;
    }
    return lines;
}

std::string ReadListFile(const std::string& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) ThrowErrno(path);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(path);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

void ReplaceFileContents(const std::string& path, const std::string& content) {
    std::string temporary = path + ".XXXXXX";
    Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) ThrowErrno(path);
    try {
        // The list file keeps its mode; a new one gets the usual 0666 less the umask.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0) {
            ::fchmod(fd.get(), existing.st_mode & 07777);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd.get(), 0666 & ~mask);
        }
        WriteAll(fd.get(), content, path);
        // The data must be on disk before the rename makes it the list file.
        if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) ThrowErrno(path);
        if (::rename(temporary.c_str(), path.c_str()) != 0) ThrowErrno(path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace vbk
