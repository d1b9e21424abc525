#include "host/Sandbox.h"

#include "core/HostFolders.h"
#include "core/Options.h"
#include "core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <map>

namespace vbk::host {

namespace {

// Rights newer than the system's headers; the kernel's numbering.
constexpr __u64 kTruncate = 1ULL << 14;   // ABI 3
constexpr __u64 kIoctlDev = 1ULL << 15;   // ABI 5
constexpr __u64 kNetBindTcp = 1ULL << 0;  // ABI 4
constexpr __u64 kNetConnectTcp = 1ULL << 1;
constexpr __u64 kScopeAbstractUnix = 1ULL << 0;  // ABI 6
constexpr __u64 kScopeSignal = 1ULL << 1;

constexpr __u64 kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// No devices, pipes, sockets or links are made, not even where the run writes.
constexpr __u64 kWrite = LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate | LANDLOCK_ACCESS_FS_MAKE_REG |
                         LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                         LANDLOCK_ACCESS_FS_REFER;
// What a rule on a single file may grant.
constexpr __u64 kFileRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE | kTruncate | kIoctlDev;

// The kernel's ruleset attribute as of ABI 6; an older kernel accepts it while
// the fields it does not know stay zero.
struct RulesetAttr {
    __u64 handledFs = 0;
    __u64 handledNet = 0;
    __u64 scoped = 0;
};

__u64 HandledFs(int abi) {
    __u64 fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1: execute to make_sym
    if (abi >= 2) fs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) fs |= kTruncate;
    if (abi >= 5) fs |= kIoctlDev;
    return fs;
}

class Ruleset {
public:
    Ruleset(int abi) : handled_(HandledFs(abi)) {
        RulesetAttr attr;
        attr.handledFs = handled_;
        if (abi >= 4) attr.handledNet = kNetBindTcp | kNetConnectTcp;  // no rule grants either
        if (abi >= 6) attr.scoped = kScopeAbstractUnix | kScopeSignal;
        fd_ = static_cast<int>(::syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0U));
    }
    ~Ruleset() {
        if (fd_ >= 0) ::close(fd_);
    }
    Ruleset(const Ruleset&) = delete;
    Ruleset& operator=(const Ruleset&) = delete;
    bool valid() const { return fd_ >= 0; }

    // Grants access beneath the folder at fd, or to the file at fd.
    void grant(int fd, __u64 access, bool folder) {
        landlock_path_beneath_attr rule{};
        rule.allowed_access = access & handled_ & (folder ? ~0ULL : kFileRights);
        rule.parent_fd = fd;
        if (rule.allowed_access != 0) ::syscall(__NR_landlock_add_rule, fd_, LANDLOCK_RULE_PATH_BENEATH, &rule, 0U);
    }
    void grantPath(const std::string& path, __u64 access) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0) grant(fd, access, S_ISDIR(st.st_mode));
        ::close(fd);
    }
    bool restrictSelf() const { return ::syscall(__NR_landlock_restrict_self, fd_, 0U) == 0; }

private:
    __u64 handled_;
    int fd_ = -1;
};

// The unreadable folders as a tree of names from the root down.
struct Withheld {
    bool whole = false;
    std::map<std::string, Withheld> below;
};

Withheld WithheldTree(const std::vector<std::string>& folders) {
    Withheld root;
    for (const std::string& folder : folders) {
        if (folder.empty() || folder.front() != '/') continue;
        const std::string real = RealPathOf(folder);
        Withheld* node = &root;
        std::size_t start = 1;
        while (start < real.size() && !node->whole) {
            std::size_t end = real.find('/', start);
            if (end == std::string::npos) end = real.size();
            if (end > start) node = &node->below[real.substr(start, end - start)];
            start = end + 1;
        }
        if (node == &root) continue;  // the root itself would leave nothing to read
        node->whole = true;
        node->below.clear();
    }
    return root;
}

// Landlock grants a right on a folder together with everything beneath it, so
// a folder inside a readable tree cannot be withheld. Instead each folder on
// the way down to a withheld one is left out, and everything beside the way is
// granted, entry by entry. The folders on the way can be passed through but not
// listed. A symbolic link is passed over: where it leads is granted or withheld
// on its own.
void GrantReadingBeside(Ruleset& rules, int folder, const Withheld& withheld) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK) continue;
        const auto inside = withheld.below.find(name);
        if (inside != withheld.below.end() && inside->second.whole) continue;
        const int fd =
            ::openat(::dirfd(listing), entry->d_name,
                     (inside != withheld.below.end() ? O_RDONLY | O_DIRECTORY : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (inside != withheld.below.end())
            GrantReadingBeside(rules, fd, inside->second);
        else {
            rules.grant(fd, kRead, type == DT_DIR);
            ::close(fd);
        }
    }
    ::closedir(listing);
}

void GrantReading(Ruleset& rules, const std::vector<std::string>& unreadable) {
    const Withheld withheld = WithheldTree(unreadable);
    if (withheld.below.empty()) {
        rules.grantPath("/", kRead);
        return;
    }
    const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root >= 0) GrantReadingBeside(rules, root, withheld);
}

int LandlockAbi() {
    const long abi = ::syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

int ApplyLandlock(const SandboxPlan& plan) {
    const int abi = LandlockAbi();
    if (abi == 0) return 0;
    Ruleset rules(abi);
    if (!rules.valid()) return 0;
    // Covered folders need no rule: reading is granted whole beside them.
    GrantReading(rules, CoverWithheld(plan.unreadable, plan.writable));
    for (const std::string& path : plan.writable) rules.grantPath(path, kWrite);
    return rules.restrictSelf() ? abi : 0;
}

}  // namespace

SandboxPlan PlanFor(std::vector<std::string> writable) {
    SandboxPlan plan;
    plan.writable = std::move(writable);
    plan.writable.push_back(HostTemporaryFolder());
    const std::string config = UserConfigFolder();
    plan.unreadable = UserKeyFolders();
    plan.unreadable.push_back(ProtectionKeyFolder());
    if (!config.empty()) plan.unreadable.push_back(config + kSettingsSubfolder);
    return plan;
}

Confinement Confine(const SandboxPlan& plan) {
    const auto start = std::chrono::steady_clock::now();
    Confinement result;
    result.noNewPrivs = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    if (result.noNewPrivs) result.landlockAbi = ApplyLandlock(plan);
    if (result.noNewPrivs) result.seccomp = ApplySeccomp();
    if (!result.noNewPrivs) result.missing = "no_new_privs";
    if (result.landlockAbi == 0) result.missing += std::string(result.missing.empty() ? "" : ", ") + "Landlock";
    if (!result.seccomp) result.missing += std::string(result.missing.empty() ? "" : ", ") + "seccomp";
    result.microseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    return result;
}

}  // namespace vbk::host
