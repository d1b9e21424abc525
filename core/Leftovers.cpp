#include "core/Leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vbk {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only a process known to be gone gives up its files: one of another user
// (EPERM) or another machine sharing the folder may still be writing. A host
// in its sandbox may signal no one, so there /proc tells instead.
bool Gone(long pid) {
    if (pid <= 0 || pid == ::getpid()) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return false;
    if (errno == ESRCH) return true;
    struct stat st {};
    return errno == EPERM && ::stat("/proc/self", &st) == 0 &&
           ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 && errno == ENOENT;
}

struct Leftover {
    std::string name;  // NAME, the file it belongs to
    long pid = 0;
    bool older = false;
};

// ".NAME.PID-N.part" or ".NAME.PID-N.older"; false for any other name.
bool Parse(std::string_view file, Leftover& out) {
    std::string_view rest = file;
    if (rest.size() < 2 || rest.front() != '.') return false;
    if (rest.size() > 5 && rest.substr(rest.size() - 5) == ".part")
        rest.remove_suffix(5);
    else if (rest.size() > 6 && rest.substr(rest.size() - 6) == ".older") {
        rest.remove_suffix(6);
        out.older = true;
    } else
        return false;
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view serial = rest.substr(dot + 1);
    const std::size_t dash = serial.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == serial.size()) return false;
    for (std::size_t i = 0; i < serial.size(); ++i)
        if (i != dash && (serial[i] < '0' || serial[i] > '9')) return false;
    out.pid = std::strtol(std::string(serial.substr(0, dash)).c_str(), nullptr, 10);
    out.name = std::string(rest.substr(1, dot - 1));
    return !out.name.empty();
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] == '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

}  // namespace

std::string LeftoverName(const std::string& path, const char* kind, unsigned serial, std::size_t keep) {
    const std::string folder = FolderOf(path);
    std::string name = path.substr(folder.size());
    if (keep != 0 && name.size() > keep) {
        std::size_t cut = keep;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial) + "." + kind;
}

SweepTally SweepLeftovers(const std::string& folder) {
    SweepTally tally;
    for (const std::string& file : Names(folder)) {
        Leftover l;
        if (!Parse(file, l) || !Gone(l.pid)) continue;
        const std::string path = folder + file;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!l.older) {
            if (::unlink(path.c_str()) == 0) ++tally.removed;
            continue;
        }
        // Over whatever the gone run left at the name: a text it never took.
        struct stat at {};
        const std::string target = folder + l.name;
        if (::lstat(target.c_str(), &at) == 0 && S_ISDIR(at.st_mode)) continue;
        if (std::rename(path.c_str(), target.c_str()) == 0) ++tally.restored;
    }
    return tally;
}

void LeftoverSweep::meet(const std::string& outputPath) {
    const std::string folder = FolderOf(outputPath);
    // Held through the sweep: no output of that folder is written before it ends.
    std::lock_guard lock(mutex_);
    if (swept_.insert(folder).second) SweepLeftovers(folder);
}

LeftoverSweep& LeftoverSweep::process() {
    static LeftoverSweep sweep;
    return sweep;
}

}  // namespace vbk
