#include "host/Sandbox.h"

#include "core/HostFolders.h"
#include "core/Paths.h"
#include "core/Util.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <string>

namespace vbk::host {

namespace {

bool WriteWhole(const char* file, const std::string& text) {
    FileDescriptor fd(::open(file, O_WRONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A namespace the host could not give its own ids would leave it unable to
// make a file: where the kernel makes one without capabilities (Ubuntu's
// AppArmor rule), and for a process that may not be dumped, whose map files
// are root's. Such a host does not try.
bool NamespaceWouldBeBare() {
    std::string value;
    return ::prctl(PR_GET_DUMPABLE) != 1 ||
           (ReadWholeFile("/proc/sys/kernel/apparmor_restrict_unprivileged_userns", value) && !value.empty() &&
            value[0] != '0');
}

// Root, or a program given capabilities, reads past a folder's mode: only
// Landlock's rules hold it back, and giving them up would lose it documents it may read.
bool HasCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[2]{};
    return ::syscall(SYS_capget, &header, held) != 0 || held[0].effective != 0 || held[1].effective != 0;
}

// Without capabilities the empty folders on top stay shut even to their owner,
// and nothing can be mounted or unmounted again.
void DropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    ::syscall(SYS_capset, &header, none);
}

// A user namespace of the host's own that maps only its own ids, so files it
// makes are still the user's, and a mount namespace that it alone sees.
bool EnterOwnNamespaces() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (NamespaceWouldBeBare() || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const bool entered = WriteWhole("/proc/self/setgroups", "deny") &&
                         WriteWhole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
                         WriteWhole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    // Nothing mounted here may reach the user's own namespace.
    if (entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
    DropCapabilities();
    return false;
}

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

std::string RealCurrentFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? RealPathOf(buffer) : std::string();
}

}  // namespace

std::vector<std::string> CoverWithheld(const std::vector<std::string>& folders,
                                       const std::vector<std::string>& reachable) {
    if (HasCapabilities()) return folders;
    std::vector<std::string> present, left;
    // The folder the host works in would still lead beneath a cover, and one it
    // writes to would be hidden by it.
    std::vector<std::string> kept{RealCurrentFolder()};
    for (const std::string& path : reachable) kept.push_back(RealPathOf(path));
    for (const std::string& folder : folders) {
        std::string real = folder.empty() || folder.front() != '/' ? std::string() : RealPathOf(folder);
        while (real.size() > 1 && real.back() == '/') real.pop_back();
        struct stat st {};
        const bool coverable =
            real.size() > 1 && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !kept.front().empty() &&
            std::none_of(kept.begin(), kept.end(), [&](const std::string& path) { return Inside(path, real); });
        (coverable ? present : left).push_back(coverable ? real : folder);
    }
    if (present.empty() || !EnterOwnNamespaces()) return folders;
    std::sort(present.begin(), present.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> covered;
    for (const std::string& folder : present) {
        if (std::any_of(covered.begin(), covered.end(), [&](const std::string& c) { return Inside(folder, c); }))
            continue;  // beneath a cover already
        if (::mount("vbkhost", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=4k,nr_inodes=1,mode=000") == 0)
            covered.push_back(folder);
        else
            left.push_back(folder);
    }
    DropCapabilities();
    return left;
}

}  // namespace vbk::host
