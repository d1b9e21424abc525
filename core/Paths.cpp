#include "core/Paths.h"

#include "core/Util.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace vbk {

namespace {

std::string EnvFolder(const char* name) {
    const char* value = std::getenv(name);
    // An unset, an empty and a relative variable all count as absent.
    if (value == nullptr || *value != '/') return {};  // XDG says relative values are to be ignored
    return WithTrailingSeparator(value);
}

std::string HomeFolder() {
    std::string home = EnvFolder("HOME");
    if (!home.empty()) return home;
    // No usable HOME (a service, sudo -i gone wrong): the account's own home.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then only found stays null. The
    // entry's strings lie in buffer, so the folder is copied into a string before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return WithTrailingSeparator(found->pw_dir);
    return {};
}

// The DOCUMENTS entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string DocumentsFromUserDirs() {
    std::string config = EnvFolder("XDG_CONFIG_HOME");
    if (config.empty() && !HomeFolder().empty()) config = HomeFolder() + ".config/";
    std::string dirs;
    if (!ReadWholeFile(config + "user-dirs.dirs", dirs)) return {};
    const std::string key = "XDG_DOCUMENTS_DIR=";
    for (std::size_t start = 0; start < dirs.size();) {
        std::size_t end = dirs.find('\n', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string line = dirs.substr(start, end - start);
        start = end + 1;
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = HomeFolder() + value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        if (value.empty() || value.front() != '/') return {};
        return WithTrailingSeparator(value);
    }
    return {};
}

}  // namespace

std::string WithTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != kSeparator) path.push_back(kSeparator);
    return path;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && path.back() == kSeparator;
}

std::string UserConfigFolder() {
    std::string folder = EnvFolder("XDG_CONFIG_HOME");
    if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + ".config/";
    return folder;
}

std::string UserApplicationDataFolder() {
    std::string folder = UserConfigFolder();
    if (!folder.empty()) CreateFolderPath(folder);
    return folder;
}

std::vector<std::string> UserKeyFolders() {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return {home + ".ssh/", home + ".gnupg/"};
}

std::string UserDataFolder() {
    std::string folder = EnvFolder("XDG_DATA_HOME");
    if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + ".local/share/";
    return folder;
}

std::string ProtectionKeyFolder() {
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + "verbatik/";
}

std::string UserDocumentsFolder() {
    std::string folder = DocumentsFromUserDirs();
    // A configured folder that does not exist is passed over in favour of the home folder.
    if (!folder.empty() && FolderExists(folder)) return folder;
    return HomeFolder();
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExpandHomePrefix(const std::string& path) {
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != kSeparator)) return path;
    const std::string home = HomeFolder();
    if (home.empty()) return path;
    return home + path.substr(std::min<std::size_t>(path.size(), 2));
}

bool CreateFolderPath(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Starting one past the last separator skips the leading slash. "/a/b/" is tried as "/a",
        // "/a/b" and finally "/a/b/", when find returns npos and substr takes the whole path.
        pos = path.find(kSeparator, pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || FolderExists(partial)) continue;
        // EEXIST is accepted because another process may create the folder after the check. If a
        // plain file holds the name instead, the final FolderExists answers false.
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return FolderExists(path);
}

namespace {

[[noreturn]] void ThrowErrno(const std::string& path) {
    // Reads errno as it stands, so no other system call may come between the failure and this.
    throw std::system_error(errno, std::generic_category(), path);
}

// A new file beside path, created with mode: the kernel applies the umask, so
// the process umask is never changed (another thread may be creating files).
int CreateBeside(const std::string& path, mode_t mode, std::string& created) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        created = path + suffix;
        // O_EXCL refuses a name that exists, so a temporary file of another writer is never
        // reused; a clash only draws a new random suffix.
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) ThrowErrno(path);
    }
    errno = EEXIST;
    ThrowErrno(path);
}

void WriteAll(int fd, const std::string& content, const std::string& path) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        // write may accept only part of the data, so the loop continues behind what was taken; a
        // signal before any byte went out just repeats the call.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(path);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Writes content into a new file beside path and syncs it; its name.
std::string WriteBeside(const std::string& path, const std::string& content, mode_t mode, bool exactMode) {
    std::string temporary;
    FileDescriptor fd(CreateBeside(path, mode, temporary));
    try {
        // open reduced the mode by the umask, for instance 0666 to 0644 under 022; fchmod restores
        // the exact bits when an existing file's mode must carry over.
        if (exactMode && ::fchmod(fd.get(), mode) != 0) ThrowErrno(path);
        WriteAll(fd.get(), content, path);
        // The data must be on disk before the name makes it the file.
        if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) ThrowErrno(path);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The exception already carries its error code, so it does not matter that unlink may have
        // changed errno.
        throw;
    }
    return temporary;
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& content) {
    struct stat existing {};
    // Any failure of stat counts as a new file. The mask below keeps the permission and special
    // bits and drops the file type.
    const bool replaces = ::stat(path.c_str(), &existing) == 0;
    const std::string temporary =
        WriteBeside(path, content, replaces ? existing.st_mode & 07777 : 0666, /*exactMode=*/replaces);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // unlink may overwrite errno, which ThrowErrno still needs.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        ThrowErrno(path);
    }
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    try {
        ReplaceFileAtomically(path, content);
        // Only std::system_error becomes false; others, such as std::bad_alloc, pass through.
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool CreateFileComplete(const std::string& path, const std::string& content, unsigned mode) {
    const std::string temporary = WriteBeside(path, content, static_cast<mode_t>(mode), /*exactMode=*/true);
    // link() never replaces: of two processes creating the same file, one wins whole.
    const int linked = ::link(temporary.c_str(), path.c_str());
    // Saved before unlink, which removes just the temporary name: after a successful link the file
    // lives on under path.
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    errno = error;
    ThrowErrno(path);
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content) {
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the file examined is the one that is
    // read, even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) return false;
    std::string text;
    if (!fd.readAll(text, maxBytes)) return false;  // also when it grew while being read
    // Assigned only on success; after a failure the caller's string is unchanged.
    content = std::move(text);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (fd.get() < 0 || !fd.readAll(text)) return false;
    content = std::move(text);
    return true;
}

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink shortens a long path without an error and adds no terminator, so a result that
    // fills the buffer may be incomplete and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer.substr(0, buffer.rfind('/') + 1);
}

}  // namespace vbk
