#include "core/HostProcess.h"

#include "core/Cpus.h"
#include "core/LocalServerProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace vbk::localserver {

using Clock = std::chrono::steady_clock;

namespace {

// The started program finds its socket at this number, the first after the standard streams.
constexpr int kServerDescriptor = 3;
constexpr auto kExitGrace = std::chrono::milliseconds(1000);

// What the new process needs before it becomes the host.
struct ServerStart {
    int socketFd;
    int nullFd;
    bool keepErrors;
    const rlimit* memory;
    pid_t parent;
    char* const* argv;
    char* const* envp;
};

// Runs in the new process, which shares the caller's memory until it execs:
// only async-signal-safe calls, and nothing written but its own stack.
int ExecServer(void* argument) {
    const ServerStart& start = *static_cast<const ServerStart*>(argument);
    // Handlers of the caller's must not run on memory it shares; the caller blocked every signal.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL)
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        ::sigaction(signal, &action, nullptr);
    }
    const int sock = ::fcntl(start.socketFd, F_DUPFD_CLOEXEC, 10);
    const int null = ::fcntl(start.nullFd, F_DUPFD_CLOEXEC, 10);
    if (sock < 0 || null < 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (!start.keepErrors) ::dup2(null, 2);  // component chatter must not reach the caller's output
    ::dup2(sock, kServerDescriptor);
    if (::close_range(kServerDescriptor + 1, ~0u, 0) != 0)
        for (int fd = kServerDescriptor + 1; fd < 4096; ++fd) ::close(fd);
    if (start.memory != nullptr) ::setrlimit(RLIMIT_AS, start.memory);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // a crash on a hostile document leaves nothing behind
    // The host goes when its caller goes, even when the caller is killed mid-call.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A group of its own, stopped as a whole, whatever the host forks.
    ::setpgid(0, 0);
    if (::getppid() != start.parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(start.argv[0], start.argv, start.envp);
    ::_exit(127);
}

// The new process shares this one's memory until it execs, as posix_spawn
// does it: a fork would copy the page tables of the whole caller first, which
// for the window takes milliseconds, one fork at a time while its run starts
// a host per document in flight. The calling thread waits until the exec.
pid_t StartServerProcess(ServerStart& start) {
    constexpr std::size_t kStackBytes = 64 * 1024;
    const std::unique_ptr<char[]> stack(new (std::nothrow) char[kStackBytes]);
    if (!stack) return -1;
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::clone(ExecServer, stack.get() + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return pid;
}

// This process's environment with the host's share of the run's CPUs in place
// of any inherited one (none when no run has been planned), and the allocator
// for that many threads.
std::vector<std::string> HostEnvironment(unsigned pageThreads) {
    static constexpr std::string_view kShare = "VBK_PAGE_THREADS=";
    std::vector<std::string> words;
    for (char** e = environ; *e != nullptr; ++e)
        if (pageThreads == 0 || std::string_view(*e).rfind(kShare, 0) != 0) words.emplace_back(*e);
    if (pageThreads != 0) words.push_back(std::string(kShare) + std::to_string(pageThreads));
    const std::string allocator =
        HostAllocator(pageThreads != 0 ? pageThreads : PageThreadsHere(), std::getenv("LD_PRELOAD") != nullptr);
    if (!allocator.empty()) words.push_back("LD_PRELOAD=" + allocator);
    return words;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Poppler allocates and frees for every token of a page: mimalloc takes a
// sixth to a fifth less CPU than glibc's allocator for it, but holds about
// 3 MiB more for each thread. Within a few threads that is memory a text
// converter can afford; beyond them glibc's allocator keeps the host near
// pdftotext's memory.
std::string HostAllocator(unsigned pageThreads, bool preloadGiven) {
    constexpr unsigned kMostThreadsOnMimalloc = 4;
#ifdef VBK_HOST_ALLOCATOR
    if (!preloadGiven && pageThreads <= kMostThreadsOnMimalloc && ::access(VBK_HOST_ALLOCATOR, R_OK) == 0)
        return VBK_HOST_ALLOCATOR;
#else
    (void)preloadGiven;
    (void)pageThreads;
    (void)kMostThreadsOnMimalloc;
#endif
    return {};
}

int PollMilliseconds(Clock::duration d) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with a zero timeout. A time
    // already past gives 0, as a negative timeout would make poll wait for ever.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1'000'000));
}

std::unique_ptr<HostProcess> HostProcess::Spawn(const std::string& program, const std::vector<std::string>& arguments,
                                                std::uint64_t memoryLimit, std::string& detail) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        detail = "no socket for the server";
        return nullptr;
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(words);
    const unsigned pageThreads = PlannedPageThreads();
    std::vector<std::string> environment = HostEnvironment(pageThreads);
    std::vector<char*> envp = Pointers(environment);
    const rlimit memory{memoryLimit, memoryLimit};
    // Asked for, the component's and the host's debug output reach the caller's standard error.
    const char* debugSetting = std::getenv("PAGEMILL_DEBUG");
    const bool debug = debugSetting != nullptr && *debugSetting != '\0' && std::strcmp(debugSetting, "0") != 0;
    const pid_t parent = ::getpid();
    ServerStart start{pair[1], null, debug, memoryLimit ? &memory : nullptr, parent, argv.data(), envp.data()};
    const pid_t pid = StartServerProcess(start);
    ::close(pair[1]);
    if (null >= 0) ::close(null);
    if (pid < 0) {
        ::close(pair[0]);
        detail = "the server process cannot be created";
        return nullptr;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    auto host = std::make_unique<HostProcess>();
    host->pid = pid;
    host->fd = pair[0];
    host->pageThreads = pageThreads;
    return host;
}

void HostProcess::kill() {
    // A pid of 0 would signal the caller's own process group.
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Returns the wait status. A second call finds neither descriptor nor process and returns 0.
int HostProcess::end() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    int status = 0;
    kill();  // a host that closed its end but lingers is no use either
    if (pid > 0) ::waitpid(pid, &status, 0);
    pid = 0;
    return status;
}

// Closing the socket first lets the host see the end of its input; one still running after the
// grace time is killed by end.
void HostProcess::release() {
    ::close(fd);
    fd = -1;
    if (exitsWithin(kExitGrace)) {
        ::kill(-pid, SIGKILL);  // what it forked goes with it; the group id is still its own
        ::waitpid(pid, nullptr, 0);
        pid = 0;
        return;
    }
    end();
}

// Only watches and does not reap, so the ended process keeps its id and the group can still be
// signalled by it.
bool HostProcess::exitsWithin(std::chrono::milliseconds grace) const {
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // A process descriptor becomes readable when its process exits.
    if (watch >= 0) {
        pollfd p{watch, POLLIN, 0};
        const bool ended = ::poll(&p, 1, static_cast<int>(grace.count())) > 0;
        ::close(watch);
        return ended;
    }
    siginfo_t info{};
    for (const auto until = Clock::now() + grace; Clock::now() < until;) {
        // With WNOHANG, success may also mean that nothing has ended yet; a si_pid still 0 shows
        // that. WNOWAIT leaves the child to be reaped later.
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Asks between calls whether the host can still be used. Silence is a good sign; a closed socket,
// a malformed frame or any frame but late progress counts as gone.
bool HostProcess::gone() {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) return false;
    if (!receive()) return true;
    try {
        while (std::optional<Frame> frame = TakeFrame(received))
            if (frame->kind != FrameKind::Progress) return true;
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

bool HostProcess::send(const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // May take only part of the bytes, so sent marks where to continue. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the caller.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The deadline is looked at only when the socket takes nothing more.
        if (Clock::now() >= deadline) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, PollMilliseconds(deadline - Clock::now()));
    }
    return true;
}

// False means the peer closed or the read failed; bytes read before that stay in received. True
// does not promise new bytes, as an empty socket also gives it.
bool HostProcess::receive() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            // A short read has most likely emptied the socket; a full buffer means more may be
            // waiting, so it reads again.
            if (static_cast<std::size_t>(n) < sizeof buffer) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace vbk::localserver
