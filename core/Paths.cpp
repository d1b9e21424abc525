#include "core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vbk {

namespace {

std::string EnvFolder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return {};  // XDG says relative values are to be ignored
    return WithTrailingSeparator(value);
}

std::string HomeFolder() {
    return EnvFolder("HOME");
}

// The DOCUMENTS entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string DocumentsFromUserDirs() {
    std::string config = EnvFolder("XDG_CONFIG_HOME");
    if (config.empty() && !HomeFolder().empty()) config = HomeFolder() + ".config/";
    std::ifstream in(config + "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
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

std::string UserApplicationDataFolder() {
    std::string folder = EnvFolder("XDG_CONFIG_HOME");
    if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + ".config/";
    if (!folder.empty()) CreateFolderPath(folder);
    return folder;
}

std::string UserDataFolder() {
    std::string folder = EnvFolder("XDG_DATA_HOME");
    if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + ".local/share/";
    return folder;
}

std::string UserDocumentsFolder() {
    std::string folder = DocumentsFromUserDirs();
    if (!folder.empty() && FolderExists(folder)) return folder;
    return HomeFolder();
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderPath(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find(kSeparator, pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || FolderExists(partial)) continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return FolderExists(path);
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat st {};
    // Keep the mode of the file being replaced; a new file gets the usual 0666 & ~umask.
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    const char* data = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return !in.bad();
}

}  // namespace vbk
