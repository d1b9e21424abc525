/*
 * Turns output destinations into real paths and tests whether a target lies within a given list of
 * them. WriteFoldersFor gets each path from WriteTargetOf, which resolves it through RealPathOf.
 * The process-wide list is replaced and copied under one mutex. Covers compares text only, so both
 * its arguments must already be real paths.
 */
#include "core/HostFolders.h"

#include "core/OutputNames.h"

#include <limits.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

namespace vbk {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_folders;

std::string FolderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

std::string RealPathOf(const std::string& path) {
    const auto join = [](const std::string& folder, const std::string& rest) {
        if (rest.empty()) return folder;
        return folder == "/" ? rest : folder + rest;
    };
    // Names move from head to tail until the rest exists: with only /tmp present, /tmp/new/a
    // leaves tail "/new/a" and gives /tmp/new/a. A tail that isn't empty starts with a slash, so
    // join adds none.
    std::string head = path.empty() ? "." : path;
    std::string tail;
    for (;;) {
        while (head.size() > 1 && head.back() == '/') head.pop_back();
        char real[PATH_MAX];
        if (::realpath(head.c_str(), real) != nullptr) return join(real, tail);
        const std::size_t slash = head.rfind('/');
        if (slash == std::string::npos) return join(RealPathOf("."), "/" + head + tail);
        tail = head.substr(slash) + tail;
        if (slash == 0) return tail;
        head = head.substr(0, slash);
    }
}

void SetHostWriteFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> real;
    // An empty entry would resolve to the current folder and make that writable.
    for (const std::string& folder : folders)
        if (!folder.empty()) real.push_back(RealPathOf(folder));
    std::lock_guard lock(g_mutex);
    g_folders = std::move(real);
}

std::vector<std::string> HostWriteFolders() {
    std::lock_guard lock(g_mutex);
    return g_folders;
}

std::string HostTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return RealPathOf(tmp != nullptr && *tmp == '/' ? tmp : "/tmp");
}

std::string WriteTargetOf(const std::string& pdf, const std::string& destination) {
    const std::string file = OutputFileFor(pdf, destination, false);
    struct stat st {};
    // Writing to a device or pipe creates no file beside it, so its folder need not be writable.
    const bool special = ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    return RealPathOf(special ? file : FolderOf(file));
}

std::vector<std::string> WriteFoldersFor(const std::vector<std::string>& pdfs, const std::string& destination) {
    if (!destination.empty()) return {WriteTargetOf({}, destination)};
    std::set<std::string> folders;
    for (const std::string& pdf : pdfs) folders.insert(WriteTargetOf(pdf, destination));
    return {folders.begin(), folders.end()};
}

bool Covers(const std::vector<std::string>& writable, const std::string& target) {
    return std::any_of(writable.begin(), writable.end(), [&](const std::string& folder) {
        // A shorter target fails here, which keeps the index below in range. /a/b covers /a/b/c
        // but not /a/bc.
        if (target.compare(0, folder.size(), folder) != 0) return false;
        return target.size() == folder.size() || target[folder.size()] == '/' || folder == "/";
    });
}

}  // namespace vbk
