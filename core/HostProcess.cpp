#include "core/HostProcess.h"

#include "core/LocalServerProtocol.h"

#include <fcntl.h>
#include <poll.h>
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
#include <thread>

namespace vbk::localserver {

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kServerDescriptor = 3;
constexpr auto kExitGrace = std::chrono::milliseconds(1000);

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecServer(int socketFd, int nullFd, bool keepErrors, const rlimit* memory, pid_t parent,
                             char* const argv[]) {
    const int sock = ::fcntl(socketFd, F_DUPFD_CLOEXEC, 10);
    const int null = ::fcntl(nullFd, F_DUPFD_CLOEXEC, 10);
    if (sock < 0 || null < 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    // Component chatter must not reach the caller's output, unless the caller asked for it.
    if (!keepErrors) ::dup2(null, 2);
    ::dup2(sock, kServerDescriptor);
    if (::close_range(kServerDescriptor + 1, ~0u, 0) != 0)
        for (int fd = kServerDescriptor + 1; fd < 4096; ++fd) ::close(fd);
    if (memory != nullptr) ::setrlimit(RLIMIT_AS, memory);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // a crash on a hostile document leaves nothing behind
    // The host goes when its caller goes, even when the caller is killed mid-call.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A group of its own, stopped as a whole, whatever the host forks.
    ::setpgid(0, 0);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv);
    ::_exit(127);
}

// PAGEMILL_DEBUG (anything but 0) asks the component for its debug output on standard error.
bool ComponentDebugWanted() {
    const char* debug = std::getenv("PAGEMILL_DEBUG");
    return debug && *debug && std::strcmp(debug, "0") != 0;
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
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const rlimit memory{memoryLimit, memoryLimit};
    const pid_t parent = ::getpid();
    const bool keepErrors = ComponentDebugWanted();
    const pid_t pid = ::fork();
    if (pid == 0) ExecServer(pair[1], null, keepErrors, memoryLimit ? &memory : nullptr, parent, argv.data());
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
