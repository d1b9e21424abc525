#include "core/LocalServer.h"

#include "core/LocalServerProtocol.h"
#include "core/Paths.h"
#include "core/Profile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <thread>

namespace vbk {

using Clock = std::chrono::steady_clock;
using namespace localserver;

namespace {

constexpr int kServerDescriptor = 3;
constexpr std::int32_t kUnknownError = -5;
constexpr auto kExitGrace = std::chrono::milliseconds(1000);
// Enough for a host killed again and again while it starts; about two seconds
// in all before a host that cannot start at all fails the call.
constexpr int kStartAttempts = 12;
constexpr auto kStartPause = std::chrono::milliseconds(25);

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int PollMilliseconds(Clock::duration d) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1'000'000));
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecServer(int socketFd, int nullFd, const rlimit* memory, pid_t parent, char* const argv[]) {
    const int sock = ::fcntl(socketFd, F_DUPFD_CLOEXEC, 10);
    const int null = ::fcntl(nullFd, F_DUPFD_CLOEXEC, 10);
    if (sock < 0 || null < 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);  // component chatter must not reach the caller's output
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

std::string DescribeExit(int status) {
    if (WIFEXITED(status)) return "the server exited with code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "the server was ended by signal " + std::to_string(WTERMSIG(status));
    return "the server stopped";
}

bool IsComponentLibrary(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) || name.find(".so.") != std::string::npos;
}

bool IsExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// A progress report's count at index; fallback when it has none.
int ReportedCount(const Frame& frame, std::size_t index, int fallback) {
    if (frame.values.size() <= index || !frame.values[index].isNumber()) return fallback;
    return static_cast<int>(std::clamp(frame.values[index].toNumber(), 0.0, 1e6));
}

// The answer among the frames received so far; each report moves the deadline,
// finished pages are counted in reports and pages begun to read in reading.
std::optional<Frame> TakeAnswer(std::string& received, Clock::time_point& deadline, Clock::duration timeout,
                                int& reports, int& reading) {
    while (std::optional<Frame> frame = TakeFrame(received)) {
        if (frame->kind != FrameKind::Progress) return frame;
        deadline = Clock::now() + timeout;
        reports += ReportedCount(*frame, 0, 1);
        reading += ReportedCount(*frame, 1, 0);
    }
    return std::nullopt;
}

// What a component's acceptance of a put can depend on: the member, and whether
// the value is empty, a number, a text that reads as a number, or another text.
std::string PutKind(const std::string& member, const AutomationValue& value) {
    std::string key;
    for (char c : member) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char kind = 'E';
    if (value.isNumber()) kind = 'N';
    if (value.isText()) {
        // The test AutomationValue::toNumber makes, without the cost of its exception.
        const std::string text = value.toText();
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        kind = error == std::errc() && end == text.data() + text.size() ? 'D' : 'T';
    }
    return key + '\0' + kind;
}

}  // namespace

// One running host: its process and our end of the socket.
struct LocalServerProxy::Host {
    pid_t pid = 0;
    int fd = -1;
    std::string received;  // bytes read but not yet a whole frame

    ~Host() { end(); }

    // The host and everything it started: its group is its own.
    void kill() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }

    // Makes sure the process is gone and reaped; its wait status.
    int end() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        int status = 0;
        kill();  // a host that closed its end but lingers is no use either
        if (pid > 0) ::waitpid(pid, &status, 0);
        pid = 0;
        return status;
    }

    // After the socket is closed a healthy host leaves at once; a stuck one is killed.
    void release() {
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

    // Waits for the process to end without reaping it.
    bool exitsWithin(std::chrono::milliseconds grace) const {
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

    // Between calls a host sends nothing but late page reports; anything else,
    // or the end of its socket, means it has gone.
    bool gone() {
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

    bool send(const std::string& bytes, Clock::time_point deadline) {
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

    // Reads what is there; false when the host has closed its end.
    bool receive() {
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
};

LocalServerProxy::LocalServerProxy(LocalServerCommand command, LocalServerLimits limits)
    : command_(std::move(command)), limits_(limits) {}

LocalServerProxy::~LocalServerProxy() {
    if (host_) host_->release();
}

void LocalServerProxy::setWaitHook(std::function<void()> hook) {
    waitHook_ = std::move(hook);
}

void LocalServerProxy::setProgressHook(std::function<void(int)> hook) {
    progressHook_ = std::move(hook);
}

pid_t LocalServerProxy::hostProcessId() const {
    return host_ ? host_->pid : 0;
}

bool LocalServerProxy::start(std::string& detail) {
    return host_ || restartHost(detail);
}

bool LocalServerProxy::startOnce(std::string& detail) {
    if (host_) return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        detail = "no socket for the server";
        return false;
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<std::string> words{command_.program};
    words.insert(words.end(), command_.arguments.begin(), command_.arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const rlimit memory{limits_.memoryLimit, limits_.memoryLimit};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) ExecServer(pair[1], null, limits_.memoryLimit ? &memory : nullptr, parent, argv.data());
    ::close(pair[1]);
    if (null >= 0) ::close(null);
    if (pid < 0) {
        ::close(pair[0]);
        detail = "the server process cannot be created";
        return false;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    host_ = std::make_unique<Host>();
    host_->pid = pid;
    host_->fd = pair[0];

    // The host's first message says whether its component could be created.
    Frame answer;
    startLost_ = exchange({}, answer) == Outcome::Lost;
    if (startLost_) {
        detail = lastFailure_;
        return false;
    }
    if (answer.kind == FrameKind::Value) return true;
    detail = answer.errorMessage;
    stopHost();
    return false;
}

void LocalServerProxy::stopHost() {
    if (!host_) return;
    host_.reset();  // kills and reaps the process, closes the socket
}

bool LocalServerProxy::ensureHost(std::string& detail) {
    if (host_ && host_->gone()) stopHost();
    return host_ || restartHost(detail);
}

// A host killed while it starts (by whatever killed the last one, say, or
// anything that ends processes while the first one starts) costs a moment,
// not the rest of the run: only a host that cannot be started fails.
bool LocalServerProxy::restartHost(std::string& detail) {
    for (int attempt = 1;; ++attempt) {
        if (startOnce(detail)) return true;
        if (!startLost_ || attempt == kStartAttempts) return false;
        std::this_thread::sleep_for(kStartPause * std::min(attempt, 8));
    }
}

LocalServerProxy::Outcome LocalServerProxy::lose(std::string why) {
    lastFailure_ = std::move(why);
    stopHost();
    return Outcome::Lost;
}

// Sends request (none: only wait) and waits for the answer, keeping the host to
// its limits and the caller's hook to its interval.
LocalServerProxy::Outcome LocalServerProxy::exchange(const std::string& request, Frame& answer) {
    auto lastDeadline = Clock::now() + limits_.documentTimeout;
    auto deadline = std::min(Clock::now() + limits_.progressTimeout, lastDeadline);
    auto nextHook = Clock::now() + kWaitHookInterval;
    if (!request.empty() && !host_->send(request, deadline)) return lose("the server cannot be reached");
    for (;;) {
        int reports = 0, reading = 0;
        std::optional<Frame> frame;
        try {
            frame = TakeAnswer(host_->received, deadline, limits_.progressTimeout, reports, reading);
        } catch (const std::runtime_error& e) {
            return lose(std::string("the server sent a broken message: ") + e.what());
        }
        lastDeadline += reading * limits_.readPageTimeout;
        deadline = std::min(deadline, lastDeadline);  // progress never buys more than the whole limit
        if (reports > 0 && progressHook_) callHook([&] { progressHook_(reports); });
        if (frame) {
            answer = std::move(*frame);
            return Outcome::Answered;
        }
        const auto now = Clock::now();
        if (now >= deadline) return lose("the server made no progress in time");
        auto wait = deadline - now;
        if (waitHook_) wait = std::min<Clock::duration>(wait, std::max<Clock::duration>(nextHook - now, {}));
        pollfd p{host_->fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, PollMilliseconds(wait));
        if (waitHook_ && Clock::now() >= nextHook) {
            callWaitHook();
            nextHook = Clock::now() + kWaitHookInterval;
        }
        if (ready > 0 && !host_->receive()) return lose(DescribeExit(host_->end()));
    }
}

void LocalServerProxy::callWaitHook() {
    callHook(waitHook_);
}

// A hook that throws leaves the host mid-call with an answer nobody will read.
void LocalServerProxy::callHook(const std::function<void()>& hook) {
    try {
        hook();
    } catch (...) {
        stopHost();
        documentFailed_ = true;
        throw;
    }
}

// Guards against a wait hook that calls back into the proxy mid-call.
class LocalServerProxy::Busy {
public:
    explicit Busy(bool& flag) : flag_(flag) {
        if (flag_) throw AutomationError("The component is busy");
        flag_ = true;
    }
    ~Busy() { flag_ = false; }

private:
    bool& flag_;
};

// Sends the puts held back and request together: one exchange per get or call.
Frame LocalServerProxy::roundTrip(const Frame& request, bool& lost) {
    std::string batch = std::move(pendingPuts_);
    pendingPuts_.clear();
    std::string detail;
    if (!ensureHost(detail)) throw AutomationError("The component's server cannot be started: " + detail);
    Frame answer;
    lost = exchange(batch + EncodeFrame(request), answer) == Outcome::Lost;
    if (lost) {
        documentFailed_ = true;
        return answer;
    }
    if (answer.kind == FrameKind::Error) throw AutomationError(answer.errorMessage, answer.errorNumber);
    if (answer.values.empty()) throw AutomationError("The component's server gave no value");
    return answer;
}

AutomationValue LocalServerProxy::get(const std::string& member) {
    Busy busy(busy_);
    if (documentFailed_) return AutomationValue(0);  // no new host waits again for this document
    Frame request;
    request.kind = FrameKind::Get;
    request.member = member;
    bool lost = false;
    Frame answer = roundTrip(request, lost);
    return lost ? AutomationValue(0) : answer.values.front();
}

// A put of a kind the host has accepted before waits for the next get or call:
// a round trip per property would cost more than converting a small document
// when the processor is busy. Any other put is performed at once, so its error
// is raised where the caller expects it.
void LocalServerProxy::put(const std::string& member, const AutomationValue& value) {
    Busy busy(busy_);
    if (SameName(member, "PDFFILENAME")) documentFailed_ = false;  // a new document begins
    if (documentFailed_) return;                                   // the document is lost already
    Frame request;
    request.member = member;
    request.values.push_back(value);
    std::string kind = PutKind(member, value);
    if (acceptedPuts_.count(kind) != 0) {
        request.kind = FrameKind::QuietPut;
        pendingPuts_ += EncodeFrame(request);
        return;
    }
    request.kind = FrameKind::Put;
    bool lost = false;
    roundTrip(request, lost);
    if (!lost) acceptedPuts_.insert(std::move(kind));
}

AutomationValue LocalServerProxy::call(const std::string& member, const std::vector<AutomationValue>& args) {
    Busy busy(busy_);
    if (documentFailed_) {
        pendingPuts_.clear();  // they belong to the document that failed
        return kUnknownError;
    }
    Frame request;
    request.kind = FrameKind::Call;
    request.member = member;
    request.values = args;
    bool lost = false;
    Frame answer = roundTrip(request, lost);
    return lost ? AutomationValue(kUnknownError) : answer.values.front();
}

namespace {

LocalServerProxy* ProxyOf(Dispatch& component) {
    if (auto* holder = dynamic_cast<DispatchHolder*>(&component)) {
        Dispatch* held = holder->object();
        return held != nullptr ? ProxyOf(*held) : nullptr;
    }
    return dynamic_cast<LocalServerProxy*>(&component);
}

}  // namespace

bool SetWaitHook(Dispatch& component, std::function<void()> hook) {
    LocalServerProxy* proxy = ProxyOf(component);
    if (proxy == nullptr) return false;
    proxy->setWaitHook(std::move(hook));
    return true;
}

bool SetProgressHook(Dispatch& component, std::function<void(int)> hook) {
    LocalServerProxy* proxy = ProxyOf(component);
    if (proxy == nullptr) return false;
    proxy->setProgressHook(std::move(hook));
    return true;
}

LocalServerLimits ReadLocalServerLimits(const std::string& registrationFile) {
    LocalServerLimits limits;
    std::string content;
    if (registrationFile.empty() || !ReadWholeFile(registrationFile, content)) return limits;
    const std::int64_t seconds = ParseProfileNumber(ProfileLookup(content, "LocalServer", "ProgressTimeout", "60"));
    const std::int64_t mebibytes = ParseProfileNumber(ProfileLookup(content, "LocalServer", "MemoryLimit", "2048"));
    const std::int64_t whole = ParseProfileNumber(ProfileLookup(content, "LocalServer", "DocumentTimeout", "900"));
    const std::int64_t perPage = ParseProfileNumber(ProfileLookup(content, "LocalServer", "ReadPageTimeout", "20"));
    if (whole > 0) limits.documentTimeout = std::chrono::seconds(std::min<std::int64_t>(whole, 7 * 86'400));
    if (perPage >= 0) limits.readPageTimeout = std::chrono::seconds(std::min<std::int64_t>(perPage, 86'400));
    if (seconds > 0) limits.progressTimeout = std::chrono::seconds(std::min<std::int64_t>(seconds, 86'400));
    if (mebibytes >= 0)
        limits.memoryLimit = static_cast<std::uint64_t>(std::min<std::int64_t>(mebibytes, 1 << 30)) << 20;
    return limits;
}

LocalServerCommand ServerCommandFor(const Registration& reg, const std::string& hostProgram) {
    if (!IsComponentLibrary(reg.path)) return {reg.path, {"--progid", reg.progId}};
    std::string host = hostProgram;
    if (host.empty()) {
        const std::vector<std::string> candidates{ExecutableFolder() + "../lib/verbatik/vbkhost",
                                                  FolderOf(reg.path) + "vbkhost"};
        const auto found = std::find_if(candidates.begin(), candidates.end(), IsExecutable);
        host = found != candidates.end() ? *found : candidates.front();
    }
    LocalServerCommand command{host, {"--library", reg.path, "--progid", reg.progId}};
    if (!reg.file.empty()) command.arguments.insert(command.arguments.end(), {"--registration", reg.file});
    return command;
}

CreateResult LaunchLocalServer(const Registration& reg) {
    CreateResult result;
    result.status = CreateStatus::CannotLoad;
    try {
        auto proxy = std::make_unique<LocalServerProxy>(ServerCommandFor(reg), ReadLocalServerLimits(reg.file));
        if (!proxy->start(result.detail)) return result;
        result.status = CreateStatus::Created;
        result.object = std::move(proxy);
    } catch (const std::exception& e) {
        result.detail = e.what();
    }
    return result;
}

}  // namespace vbk
