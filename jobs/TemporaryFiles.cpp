#include "jobs/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace vbk {
namespace {

// The signal handler reads this table, so it is fixed in size and each slot is
// published through its state: a path is read only while its slot is Ready.
enum SlotState : int { kFree = 0, kBusy = 1, kReady = 2 };
struct Slot {
    std::atomic<int> state{kFree};
    int fd = -1;
    char path[1024] = {};
};
// A run holds one file at a time; a file beyond the table keeps its lock (its
// descriptor stays open until the process ends) and only a signal misses it.
std::array<Slot, 64> slots;

bool Claim(Slot& slot, int from, int to) {
    return slot.state.compare_exchange_strong(from, to);
}

void RemoveHeldOnSignal(int number) {
    const int saved = errno;
    for (Slot& slot : slots)
        if (slot.state.load() == kReady) ::unlink(slot.path);
    // Ends the program as the signal would have; it is delivered once this returns.
    ::signal(number, SIG_DFL);
    ::raise(number);
    errno = saved;
}

bool OurName(const char* name) {
    if (std::strlen(name) != 3 + 16 + 4 || std::strncmp(name, "vbk", 3) != 0 || std::strcmp(name + 19, ".tmp") != 0)
        return false;
    for (int i = 3; i < 19; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

// Deletes folder/name when it is a leftover; true when it was.
bool RemoveIfStale(int folderFd, const char* name, std::chrono::seconds minimumAge) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        std::time(nullptr) - held.st_mtime >= minimumAge.count() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        // Still the file locked, not one made under the name since.
        ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        removed = ::unlinkat(folderFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

void HoldTemporaryFile(const std::string& path, int fd) {
    // Nobody else knows the name yet, so the lock is free.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (path.size() < sizeof(Slot::path)) {
        for (Slot& slot : slots) {
            if (!Claim(slot, kFree, kBusy)) continue;
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.fd = fd;
            slot.state.store(kReady);
            return;
        }
    }
}

void RemoveTemporaryFile(const std::string& path) {
    ::unlink(path.c_str());
    for (Slot& slot : slots) {
        if (slot.state.load() != kReady || path != slot.path || !Claim(slot, kReady, kBusy)) continue;
        ::close(slot.fd);
        slot.fd = -1;
        slot.state.store(kFree);
        return;
    }
}

void RemoveTemporaryFilesOnSignals() {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveHeldOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
    }
}

int RemoveStaleTemporaryFiles(const std::string& folder, std::chrono::seconds minimumAge) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir))
        if (OurName(entry->d_name) && RemoveIfStale(::dirfd(dir), entry->d_name, minimumAge)) ++removed;
    ::closedir(dir);
    return removed;
}

}  // namespace vbk
