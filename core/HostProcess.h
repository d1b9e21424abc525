// One running local-server host as the proxy sees it: its process (in a group
// of its own) and the proxy's end of the socket. The new process shares the
// caller's memory until it execs and does only async-signal-safe work till then.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vbk::localserver {

// Rounded up to whole milliseconds, as poll takes them.
int PollMilliseconds(std::chrono::steady_clock::duration d);

// The allocator library a host of pageThreads page threads is started on (its
// LD_PRELOAD), or "" for the C library's own; "" too when the caller's
// environment already preloads something, which the host then inherits.
std::string HostAllocator(unsigned pageThreads, bool preloadGiven);

class HostProcess {
public:
    // Starts program with arguments, the socket on descriptor 3, its address
    // space limited to memoryLimit bytes (0 = none) and the page threads of the
    // run planned last (PlannedPageThreads) in its environment; null with a
    // reason when no process could be made.
    static std::unique_ptr<HostProcess> Spawn(const std::string& program, const std::vector<std::string>& arguments,
                                              std::uint64_t memoryLimit, std::string& detail);
    ~HostProcess() { end(); }

    // Makes sure the process is gone and reaped; its wait status.
    int end();
    // After the socket is closed a healthy host leaves at once; a stuck one is killed.
    void release();
    // Between calls a host sends nothing but late page reports; anything else,
    // or the end of its socket, means it has gone.
    bool gone();
    bool send(const std::string& bytes, std::chrono::steady_clock::time_point deadline);
    // Reads what is there into received; false when the host has closed its end.
    bool receive();

    pid_t pid = 0;
    int fd = -1;
    unsigned pageThreads = 0;  // the share of the run's CPUs it was started with
    std::string received;      // bytes read but not yet a whole frame

private:
    // The host and everything it started: its group is its own.
    void kill();
    // Waits for the process to end without reaping it.
    bool exitsWithin(std::chrono::milliseconds grace) const;
};

}  // namespace vbk::localserver
