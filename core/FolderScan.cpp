#include "core/FolderScan.h"

#include "core/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace vbk {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// Kernel and device file systems: their folders hold no documents, only the same
// objects under countless paths (/proc alone is over 100,000 entries).
bool IsPseudoFileSystemType(const std::string& type) {
    static const std::set<std::string> types = {"proc",        "sysfs",    "devtmpfs",  "devpts",     "cgroup",
                                                "cgroup2",     "debugfs",  "tracefs",   "securityfs", "pstore",
                                                "bpf",         "configfs", "fusectl",   "mqueue",     "hugetlbfs",
                                                "binfmt_misc", "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs"};
    return types.count(type) != 0;
}

bool IsPseudoFileSystemMagic(unsigned long magic) {
    switch (magic) {
        case 0x9fa0:      // proc
        case 0x62656572:  // sysfs
        case 0x1cd1:      // devpts
        case 0x27e0eb:    // cgroup
        case 0x63677270:  // cgroup2
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0x6165676c:  // pstore
        case 0xcafe4a11:  // bpf
        case 0x62656570:  // configfs
        case 0x65735543:  // fusectl
        case 0x19800202:  // mqueue
        case 0x42494e4d:  // binfmt_misc
        case 0xde5e81e4:  // efivarfs
        case 0xf97cff8c:  // selinuxfs
            return true;
        default: return false;
    }
}

// The devices of the mounted pseudo file systems. devtmpfs reports tmpfs's
// magic number, so only the mount table tells /dev from /tmp.
std::set<dev_t> PseudoFileSystemDevices() {
    std::set<dev_t> devices;
    std::string table;
    if (!ReadWholeFile("/proc/self/mountinfo", table)) return devices;
    for (std::size_t start = 0; start < table.size();) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        // id parent major:minor root mountpoint options [optional fields] - type source ...
        const std::string line = table.substr(start, end - start);
        start = end + 1;
        unsigned major = 0, minor = 0;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos || std::sscanf(line.c_str(), "%*s %*s %u:%u", &major, &minor) != 2) continue;
        const std::size_t typeEnd = line.find(' ', dash + 3);
        if (IsPseudoFileSystemType(line.substr(dash + 3, typeEnd == std::string::npos ? typeEnd : typeEnd - dash - 3)))
            devices.insert(makedev(major, minor));
    }
    return devices;
}

class Scanner {
public:
    Scanner(std::int32_t includeSubFolders, const std::function<void(const std::string&)>& found,
            const FolderScanHooks& hooks)
        : recurse_(includeSubFolders == 1), found_(found), hooks_(hooks), pseudoDevices_(PseudoFileSystemDevices()) {}

    // False once cancelled.
    bool scan(const std::string& folderPath) {
        const std::string folder = WithTrailingSeparator(folderPath);
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            reportUnreadable(folder, errno);
            return true;
        }
        struct stat st {};
        // A folder link that leads back up the current path would recurse for ever.
        const bool known = ::fstat(::dirfd(dir), &st) == 0;
        if (isPseudoFileSystem(::dirfd(dir), st, known)) {
            ::closedir(dir);
            return true;
        }
        const std::vector<Entry> entries = readSorted(dir, folder);
        ::closedir(dir);
        if (known) path_.emplace_back(st.st_dev, st.st_ino);
        bool goOn = true;
        for (auto entry = entries.begin(); goOn && entry != entries.end(); ++entry) goOn = visit(folder, *entry);
        if (known) path_.pop_back();
        return goOn;
    }

private:
    struct Entry {
        std::string name;
        unsigned char type;  // d_type
    };

    // The folder's names in byte order (strcmp, as the C locale collates): the
    // order is the same on every file system and machine, whatever order the
    // folder hands them out in.
    std::vector<Entry> readSorted(DIR* dir, const std::string& folder) const {
        std::vector<Entry> entries;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                if (errno != 0) reportUnreadable(folder, errno);
                break;
            }
            entries.push_back({entry->d_name, entry->d_type});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return entries;
    }

    bool visit(const std::string& folder, const Entry& entry) {
        if (hooks_.beforeEntry) hooks_.beforeEntry();
        if (hooks_.cancelled && hooks_.cancelled()) return false;
        const std::string& name = entry.name;
        if (name.empty() || name.front() == '.') return true;
        const std::string full = folder + name;
        if (isFolder(full, entry.type)) return recurse_ ? enter(full) : true;
        if (HasPdfExtension(name)) found_(full);
        return true;
    }

    bool enter(const std::string& full) {
        struct stat st {};
        // stat follows links, so a link is compared by the folder it points to. With /a/b/up
        // linking to /a, the identity of /a is already on the stack and the link is not entered.
        if (::stat(full.c_str(), &st) != 0) {
            reportUnreadable(full, errno);
            return true;
        }
        // Only ancestors are compared: a folder reached by two separate paths is scanned twice.
        for (const FolderId& id : path_)
            if (id == FolderId(st.st_dev, st.st_ino)) return true;
        return scan(full);
    }

    bool isFolder(const std::string& full, unsigned char type) {
        if (type == DT_DIR) return true;
        if (type != DT_UNKNOWN && type != DT_LNK) return false;
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
        // A dangling link is no folder; a path too long may well be one.
        if (errno == ENAMETOOLONG) reportUnreadable(full, errno);
        return false;
    }

    void reportUnreadable(const std::string& folder, int error) const {
        if (hooks_.unreadable) hooks_.unreadable(folder, error);
    }

    bool isPseudoFileSystem(int fd, const struct stat& st, bool known) const {
        // The device set catches devtmpfs, which its magic number cannot; the magic number below
        // covers mounts the table did not yield.
        if (known && pseudoDevices_.count(st.st_dev) != 0) return true;
        struct statfs fs {};
        return ::fstatfs(fd, &fs) == 0 && IsPseudoFileSystemMagic(static_cast<unsigned long>(fs.f_type));
    }

    bool recurse_;
    const std::function<void(const std::string&)>& found_;
    const FolderScanHooks& hooks_;
    std::vector<FolderId> path_;
    std::set<dev_t> pseudoDevices_;
};

}  // namespace

bool HasPdfExtension(const std::string& name) {
    if (name.size() < 4) return false;
    // The length test above keeps this pointer inside the name. Exactly ".pdf" passes here, though
    // a scan drops it as a dot-name.
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && std::toupper(static_cast<unsigned char>(tail[1])) == 'P' &&
           std::toupper(static_cast<unsigned char>(tail[2])) == 'D' &&
           std::toupper(static_cast<unsigned char>(tail[3])) == 'F';
}

bool ScanFolder(const std::string& folder, std::int32_t includeSubFolders,
                const std::function<void(const std::string&)>& found, const FolderScanHooks& hooks) {
    Scanner scanner(includeSubFolders, found, hooks);
    return scanner.scan(folder);
}

}  // namespace vbk
