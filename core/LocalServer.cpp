#include "core/LocalServer.h"

#include "core/ComponentMembers.h"
#include "core/HostProcess.h"
#include "core/LocalServerProtocol.h"
#include "core/ResultCodes.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <thread>

namespace vbk {

using Clock = std::chrono::steady_clock;
using namespace localserver;

namespace {

constexpr std::int32_t kUnknownError = Code(ConvertResult::UnknownError);
// Enough for a host killed again and again while it starts; about two seconds
// in all before a host that cannot start at all fails the call.
constexpr int kStartAttempts = 12;
constexpr auto kStartPause = std::chrono::milliseconds(25);

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string DescribeExit(int status) {
    if (WIFEXITED(status)) return "the server exited with code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "the server was ended by signal " + std::to_string(WTERMSIG(status));
    return "the server stopped";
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

LocalServerProxy::LocalServerProxy(LocalServerCommand command, LocalServerLimits limits, CallSink* sink)
    : command_(std::move(command)), limits_(limits), sink_(sink) {}

LocalServerProxy::~LocalServerProxy() {
    if (host_) host_->release();
}

pid_t LocalServerProxy::hostProcessId() const {
    return host_ ? host_->pid : 0;
}

bool LocalServerProxy::start(std::string& detail) {
    return host_ || restartHost(detail);
}

bool LocalServerProxy::startOnce(std::string& detail) {
    if (host_) return true;
    host_ = HostProcess::Spawn(command_.program, command_.arguments, limits_.memoryLimit, detail);
    if (!host_) return false;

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
// its limits and the caller's sink to its interval. A stop the sink asks for
// ends the host at once: nothing it was writing is left, as the component
// writes its text under no name until the text is whole.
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
        pagesRead_ += reading;
        lastDeadline += reading * limits_.readPageTimeout;
        deadline = std::min(deadline, lastDeadline);  // progress never buys more than the whole limit
        if (reports > 0 && sink_) tellSink([&] { sink_->pagesFinished(reports); });
        if (frame) {
            answer = std::move(*frame);
            return Outcome::Answered;
        }
        const auto now = Clock::now();
        if (now >= deadline) return lose("the server made no progress in time");
        auto wait = deadline - now;
        if (sink_) wait = std::min<Clock::duration>(wait, std::max<Clock::duration>(nextHook - now, {}));
        pollfd p{host_->fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, PollMilliseconds(wait));
        if (sink_ && Clock::now() >= nextHook) {
            tellSink([this] { sink_->waiting(); });
            if (sink_->stopRequested()) {
                stopHost();
                documentFailed_ = true;
                throw CallStopped();
            }
            nextHook = Clock::now() + kWaitHookInterval;
        }
        if (ready > 0 && !host_->receive()) return lose(DescribeExit(host_->end()));
    }
}

// A sink that throws leaves the host mid-call with an answer nobody will read.
void LocalServerProxy::tellSink(const std::function<void()>& report) {
    try {
        report();
    } catch (...) {
        stopHost();
        documentFailed_ = true;
        throw;
    }
}

// Guards against a sink that calls back into the proxy mid-call.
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
    if (SameName(member, vbk::member::kPdfFileName)) documentFailed_ = false;  // a new document begins
    if (documentFailed_) return;                                               // the document is lost already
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
    pagesRead_ = 0;
    Frame answer = roundTrip(request, lost);
    return lost ? AutomationValue(kUnknownError) : answer.values.front();
}

}  // namespace vbk
