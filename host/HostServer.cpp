#include "host/HostServer.h"

#include "core/LocalServer.h"
#include "core/LocalServerProtocol.h"
#include "host/Sandbox.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace vbk::host {

using namespace localserver;

namespace {

// The socket to the proxy. Pages may finish on any thread, so writes take turns.
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}

    void send(const Frame& frame) {
        const std::string bytes = EncodeFrame(frame);
        std::lock_guard lock(mutex_);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(0);  // the proxy has gone; nobody wants the answer
            sent += static_cast<std::size_t>(n);
        }
    }

    // The next request; nullopt when the proxy has closed its end.
    std::optional<Frame> receive() {
        for (;;) {
            if (std::optional<Frame> frame = TakeFrame(buffer_)) return frame;
            char chunk[65536];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    std::mutex mutex_;
    std::string buffer_;
};

// Pages can finish thousands of times a second; the caller only needs to hear
// that progress goes on, well within its time limit (a second at the least).
// Each report says how many pages finished since the last, so the caller's
// progress bar follows the document, not the reports.
// Pages begun to read (OCR) ride along, as a second count, and a report of
// none of either still tells the caller that work goes on.
std::atomic<std::int64_t> g_unreported{0};
std::atomic<std::int64_t> g_unreportedReading{0};

void Report(Channel* channel) {
    static std::atomic<std::int64_t> lastSent{0};
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const std::int64_t ms = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    std::int64_t last = lastSent.load(std::memory_order_relaxed);
    if (ms - last < 200 || !lastSent.compare_exchange_strong(last, ms)) return;
    Frame frame;
    frame.kind = FrameKind::Progress;
    frame.values.emplace_back(static_cast<double>(g_unreported.exchange(0)));
    frame.values.emplace_back(static_cast<double>(g_unreportedReading.exchange(0)));
    channel->send(frame);
}

// The pages begun to read that the throttle held back go out before a call's
// answer, so the caller counts every page the call read by OCR. (Finished pages
// held back are no news by then: the answer says the document is done.)
void ReportTheRestRead(Channel& channel) {
    const std::int64_t reading = g_unreportedReading.exchange(0);
    if (reading == 0) return;
    Frame frame;
    frame.kind = FrameKind::Progress;
    frame.values.emplace_back(0.0);
    frame.values.emplace_back(static_cast<double>(reading));
    channel.send(frame);
}

void ReportPage(void* context) {
    g_unreported.fetch_add(1, std::memory_order_relaxed);
    Report(static_cast<Channel*>(context));
}

void ReportReading(void* context, int begun) {
    if (begun > 0) g_unreportedReading.fetch_add(begun, std::memory_order_relaxed);
    Report(static_cast<Channel*>(context));
}

int g_callerSocket = -1;

void LeaveIfCallerGone(int) {
    pollfd p{g_callerSocket, 0, 0};  // only hang-up and error are reported
    if (::poll(&p, 1, 0) > 0) ::_exit(0);
}

// A caller that dies mid-call cannot wait for the call to end: the socket's
// hang-up raises SIGIO, and the host leaves at once, whatever the component is
// doing. A signal rather than a watching thread, because a second thread would
// make every malloc and getc of the component pay for locking.
void LeaveWhenCallerGoes(int fd) {
    g_callerSocket = fd;
    struct sigaction action {};
    action.sa_handler = &LeaveIfCallerGone;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGIO, &action, nullptr);
    ::fcntl(fd, F_SETOWN, ::getpid());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_ASYNC);
    LeaveIfCallerGone(0);  // in case it went before we listened
}

struct Loaded {
    std::unique_ptr<Dispatch> component;
    std::string failure;
    std::string acceptedPuts;  // as the library declares them, for the proxy
};

Loaded LoadComponent(const HostOptions& options, Channel& channel) {
    Loaded loaded;
    void* handle = ::dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        loaded.failure = ::dlerror();
        return loaded;
    }
    auto factory = reinterpret_cast<VbkCreateComponentFn>(::dlsym(handle, VBK_COMPONENT_FACTORY_SYMBOL));
    if (factory == nullptr) {
        loaded.failure = options.library + " exports no component factory";
        return loaded;
    }
    auto reporting = reinterpret_cast<VbkCreateReportingComponentFn>(::dlsym(handle, VBK_REPORTING_FACTORY_SYMBOL));
    if (auto tell = reinterpret_cast<VbkSetRegistrationFn>(::dlsym(handle, VBK_REGISTRATION_SYMBOL)))
        tell(options.registration.c_str());
    if (auto accepts = reinterpret_cast<VbkAcceptedPutsFn>(::dlsym(handle, VBK_ACCEPTED_PUTS_SYMBOL)))
        if (const char* declared = accepts(options.progId.c_str())) loaded.acceptedPuts = declared;
    try {
        loaded.component.reset(reporting ? reporting(options.progId.c_str(), &ReportPage, &ReportReading, &channel)
                                         : factory(options.progId.c_str()));
    } catch (const std::exception& e) {
        loaded.failure = e.what();
    } catch (...) {
        loaded.failure = "the component factory failed";
    }
    if (!loaded.component && loaded.failure.empty())
        loaded.failure = options.library + " does not serve " + options.progId;
    return loaded;
}

// Performs one request: its answer, or the error it raised.
Frame Perform(Dispatch& component, const Frame& request) {
    try {
        switch (request.kind) {
            case FrameKind::Get: return ValueFrame(component.get(request.member));
            case FrameKind::Put:
            case FrameKind::QuietPut: component.put(request.member, request.values.front()); return ValueFrame({});
            case FrameKind::Call:
                g_unreported = 0;  // pages of an earlier call are no progress of this one
                g_unreportedReading = 0;
                return ValueFrame(component.call(request.member, request.values));
            default: return ErrorFrame(99, "not a request");
        }
    } catch (const AutomationError& e) {
        return ErrorFrame(e.number(), e.what());
    } catch (const std::bad_alloc&) {
        // Out of memory under the limit: this process is spent, and its death is the answer.
        ::_exit(kExitOutOfMemory);
    } catch (const std::exception& e) {
        return ErrorFrame(99, e.what());
    } catch (...) {
        return ErrorFrame(99, "the component failed");
    }
}

bool DebugOutput() {
    const char* debug = std::getenv("PAGEMILL_DEBUG");
    return debug != nullptr && *debug != '\0' && std::strcmp(debug, "0") != 0;
}

// What the kernel cannot give costs the protection, never a conversion.
void ConfineHost(const std::vector<AutomationValue>& folders) {
    std::vector<std::string> writable;
    for (const AutomationValue& folder : folders)
        if (folder.isText()) writable.push_back(folder.toText());
    const Confinement confined = Confine(PlanFor(std::move(writable)));
    if (!DebugOutput()) return;
    if (!confined.missing.empty())
        std::fprintf(stderr, "vbkhost: running without %s: the kernel does not offer it\n", confined.missing.c_str());
    std::fprintf(stderr, "vbkhost: confined in %ld us (Landlock ABI %d)\n", confined.microseconds,
                 confined.landlockAbi);
}

// The first request confines the host: to the folders a 'W' names, or to the
// temporary folder alone when the caller names none. A second 'W' cannot widen
// what the first allowed and fails.
class Confiner {
public:
    // True when request was the folders and is done with.
    bool take(const Frame& request, std::optional<Frame>& failedPut) {
        const bool folders = request.kind == FrameKind::WriteFolders;
        if (folders && confined_ && !failedPut) failedPut = ErrorFrame(99, "the host is confined already");
        if (!confined_) ConfineHost(folders ? request.values : std::vector<AutomationValue>{});
        confined_ = true;
        return folders;
    }

private:
    bool confined_ = false;
};

// Quiet puts have no answer; a failed one makes the host skip the quiet puts that
// follow, and the next other request gets the put's error instead of being performed.
std::optional<Frame> Handle(Dispatch& component, const Frame& request, std::optional<Frame>& failedPut) {
    const bool quiet = request.kind == FrameKind::QuietPut;
    if (failedPut) {
        if (quiet) return std::nullopt;
        return std::exchange(failedPut, std::nullopt);
    }
    Frame answer = Perform(component, request);
    if (!quiet) return answer;
    if (answer.kind == FrameKind::Error) failedPut = std::move(answer);
    return std::nullopt;
}

}  // namespace

std::optional<HostOptions> ParseArguments(const std::vector<std::string>& args) {
    HostOptions options;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--library")
            options.library = args[i + 1];
        else if (args[i] == "--progid")
            options.progId = args[i + 1];
        else if (args[i] == "--registration")
            options.registration = args[i + 1];
        else
            return std::nullopt;
    }
    if (args.size() % 2 != 0 || options.library.empty() || options.progId.empty()) return std::nullopt;
    return options;
}

int Serve(int fd, const HostOptions& options) {
    Channel channel(fd);
    LeaveWhenCallerGoes(fd);
    Loaded loaded = LoadComponent(options, channel);
    if (!loaded.component) {
        channel.send(ErrorFrame(99, loaded.failure));
        return 1;
    }
    channel.send(ValueFrame(loaded.acceptedPuts.empty() ? AutomationValue() : AutomationValue(loaded.acceptedPuts)));
    std::optional<Frame> failedPut;
    Confiner confiner;
    try {
        while (std::optional<Frame> request = channel.receive()) {
            if (confiner.take(*request, failedPut)) continue;
            if (std::optional<Frame> answer = Handle(*loaded.component, *request, failedPut)) {
                if (request->kind == FrameKind::Call) ReportTheRestRead(channel);
                channel.send(*answer);
            }
        }
    } catch (const std::runtime_error&) {
        return 1;  // a broken request: the proxy sees the end and starts afresh
    }
    return 0;
}

}  // namespace vbk::host
