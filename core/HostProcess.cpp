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
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace vbk::localserver {

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kServerDescriptor = 3;
constexpr auto kExitGrace = std::chrono::milliseconds(1000);

// What the child needs to become the server, on the caller's stack while the
// caller waits for the exec.
struct ServerStart {
    int socketFd;
    int nullFd;
    bool keepErrors;
    const rlimit* memory;
    pid_t parent;
    char* const* argv;
    char* const* envp;
};

// The child shares the caller's memory until it execs, so a handler of the
// caller's must not run in it: each caught signal goes back to its default
// while all are still blocked.
void DefaultHandlers() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == SIG_DFL)
            continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(signal, &fallback, nullptr);
    }
}

// Runs in the child: only async-signal-safe calls until exec.
[[noreturn]] void ExecServer(const ServerStart& start) {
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
    DefaultHandlers();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(start.argv[0], start.argv, start.envp);
    ::_exit(127);
}

int ExecServerChild(void* start) {
    ExecServer(*static_cast<const ServerStart*>(start));
}

// As posix_spawn starts a program: the child runs in the caller's memory, on a
// stack of its own, while the caller waits for the exec. A fork would copy the
// caller's page tables and make every page it touches after a copy, for each host.
pid_t StartServer(const ServerStart& start) {
    alignas(64) char stack[32 * 1024];  // free again once the child has exec'd
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::clone(&ExecServerChild, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                              const_cast<ServerStart*>(&start));
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return pid;
}

// This process's environment with the host's share of the run's CPUs in place
// of any inherited one; none when no run has been planned.
std::vector<std::string> HostEnvironment(unsigned pageThreads) {
    static constexpr std::string_view kShare = "VBK_PAGE_THREADS=";
    std::vector<std::string> words;
    for (char** e = environ; *e != nullptr; ++e)
        if (pageThreads == 0 || std::string_view(*e).rfind(kShare, 0) != 0) words.emplace_back(*e);
    if (pageThreads != 0) words.push_back(std::string(kShare) + std::to_string(pageThreads));
    return words;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

int PollMilliseconds(Clock::duration d) {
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
    const pid_t pid =
        StartServer({pair[1], null, debug, memoryLimit ? &memory : nullptr, parent, argv.data(), envp.data()});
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
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

int HostProcess::end() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    int status = 0;
    kill();  // a host that closed its end but lingers is no use either
    if (pid > 0) ::waitpid(pid, &status, 0);
    pid = 0;
    return status;
}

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

bool HostProcess::exitsWithin(std::chrono::milliseconds grace) const {
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (watch >= 0) {
        pollfd p{watch, POLLIN, 0};
        const bool ended = ::poll(&p, 1, static_cast<int>(grace.count())) > 0;
        ::close(watch);
        return ended;
    }
    siginfo_t info{};
    for (const auto until = Clock::now() + grace; Clock::now() < until;) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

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
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (Clock::now() >= deadline) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, PollMilliseconds(deadline - Clock::now()));
    }
    return true;
}

bool HostProcess::receive() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buffer) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace vbk::localserver
