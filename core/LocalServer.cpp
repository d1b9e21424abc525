#include "core/LocalServer.h"

#include "core/ComponentMembers.h"
#include "core/Cpus.h"
#include "core/HostFolders.h"
#include "core/HostProcess.h"
#include "core/LocalServerProtocol.h"
#include "core/ResultCodes.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <thread>
#include <utility>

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

std::string PutKey(const std::string& member, char kind) {
    std::string key;
    for (char c : member) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key + '\0' + kind;
}

// What a component's acceptance of a put can depend on: the member, and whether
// the value is empty, a number, a text that reads as a number, or another text.
std::string PutKind(const std::string& member, const AutomationValue& value) {
    char kind = 'E';
    if (value.isNumber()) kind = 'N';
    if (value.isText()) {
        // The test AutomationValue::toNumber makes, without the cost of its exception.
        const std::string text = value.toText();
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        kind = error == std::errc() && end == text.data() + text.size() ? 'D' : 'T';
    }
    return PutKey(member, kind);
}

// The puts a host's first message says its component accepts whatever the
// value: lines "MEMBER KINDS" (core/Automation.h).
void AddDeclaredPuts(const Frame& ready, std::set<std::string>& accepted) {
    if (ready.values.empty() || !ready.values.front().isText()) return;
    const std::string lines = ready.values.front().toText();
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos && space > 0)
            for (char kind : line.substr(space + 1))
                if (kind == 'E' || kind == 'N' || kind == 'D' || kind == 'T')
                    accepted.insert(PutKey(line.substr(0, space), kind));
        start = end + 1;
    }
}

}  // namespace

LocalServerProxy::LocalServerProxy(LocalServerCommand command, LocalServerLimits limits, CallSink* sink)
    : command_(std::move(command)), limits_(limits), sink_(sink) {
    // Only the generic host is told where to write; a server of its own confines itself or not.
    const auto& args = command_.arguments;
    confinable_ = std::find(args.begin(), args.end(), "--library") != args.end();
}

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
    told_ = false;

    // The host's first message says whether its component could be created.
    Frame answer;
    startLost_ = exchange({}, answer) == Outcome::Lost;
    if (startLost_) {
        detail = lastFailure_;
        return false;
    }
    if (answer.kind == FrameKind::Value) {
        AddDeclaredPuts(answer, acceptedPuts_);
        return true;
    }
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
    // A host started before this run was planned would take more than its share of the CPUs.
    if (host_ && host_->pageThreads != PlannedPageThreads()) stopHost();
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

LocalServerProxy::Outcome LocalServerProxy::lose(std::string why, HostLoss loss) {
    lastFailure_ = std::move(why);
    if (documentLoss_ == HostLoss::None) documentLoss_ = loss;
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
        if (now >= deadline) return lose("the server made no progress in time", HostLoss::Timeout);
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
        if (ready > 0 && !host_->receive()) {
            const int status = host_->end();
            const bool memory = WIFEXITED(status) && WEXITSTATUS(status) == kHostExitOutOfMemory;
            return lose(DescribeExit(status), memory ? HostLoss::OutOfMemory : HostLoss::Died);
        }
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

// The folders the host is told before anything else: the run's and, when
// they miss the current document's text, that one's too.
std::string LocalServerProxy::folderFrame() {
    std::vector<std::string> folders = HostWriteFolders();
    if (!ownFolder_.empty() && !Covers(folders, ownFolder_)) folders.push_back(ownFolder_);
    Frame frame;
    frame.kind = FrameKind::WriteFolders;
    for (const std::string& folder : folders) frame.values.emplace_back(folder);
    hostWritable_ = std::move(folders);
    hostWritable_.push_back(HostTemporaryFolder());  // which the host adds itself
    told_ = true;
    return EncodeFrame(frame);
}

// A text that would land outside what the host may write needs a host allowed
// there: the running one is let go and the next exchange starts one, which
// hears the document's puts again. A folder that does not exist takes no text
// from any host; the component reports that as it always did.
void LocalServerProxy::checkOutput(const std::string& destination) {
    if (!confinable_) return;
    const std::string target = WriteTargetOf(pdf_, destination);
    if (told_ && Covers(hostWritable_, target)) return;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return;
    ownFolder_ = target;
    if (!host_ || !told_) return;
    stopHost();
    replay_ = true;
}

// Sends the puts held back and request together: one exchange per get or call.
Frame LocalServerProxy::roundTrip(const Frame& request, bool& lost) {
    std::string batch = std::move(pendingPuts_);
    pendingPuts_.clear();
    std::string detail;
    if (!ensureHost(detail)) throw AutomationError("The component's server cannot be started: " + detail);
    if (std::exchange(replay_, false)) batch = documentPuts_;  // the new host knows nothing of the document
    if (!told_ && confinable_) batch = folderFrame() + batch;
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
    if (SameName(member, vbk::member::kPdfFileName)) {  // a new document begins
        documentFailed_ = false;
        documentLoss_ = HostLoss::None;
        pdf_ = value.isText() ? value.toText() : std::string();
        ownFolder_.clear();
        documentPuts_ = pendingPuts_;
    }
    if (documentFailed_) return;  // the document is lost already
    if (SameName(member, vbk::member::kOutputFileName) && value.isText()) checkOutput(value.toText());
    Frame request;
    request.member = member;
    request.values.push_back(value);
    std::string kind = PutKind(member, value);
    request.kind = FrameKind::QuietPut;
    const std::string quiet = EncodeFrame(request);
    const bool keep = confinable_ && !pdf_.empty();  // what a host made midway must hear again
    if (acceptedPuts_.count(kind) != 0) {
        pendingPuts_ += quiet;
        if (keep) documentPuts_ += quiet;
        return;
    }
    request.kind = FrameKind::Put;
    bool lost = false;
    roundTrip(request, lost);
    if (lost) return;
    acceptedPuts_.insert(std::move(kind));
    if (keep) documentPuts_ += quiet;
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
