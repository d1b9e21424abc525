#include "jobs/RunAhead.h"

#include "core/Leftovers.h"
#include "core/OutputNames.h"
#include "jobs/TemporaryFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace vbk {

namespace {

// Moves what is at path (a file or a link) to a hidden name beside it, where no
// component writes, however it writes its text; "" when there is nothing.
// cannot: there is something, and it cannot be moved.
std::string KeepOlder(const std::string& path, bool& cannot) {
    struct stat st {};
    cannot = false;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return {};  // no component writes over a folder
    static std::atomic<unsigned> serial{0};
    // The whole name: a sweep after a crash puts the text back by it.
    const std::string older = LeftoverName(path, "older", ++serial);
    if (::rename(path.c_str(), older.c_str()) == 0) return older;
    cannot = true;
    return {};
}

}  // namespace

void Take(AheadAttempt& a) {
    if (a.taken_) return;
    a.taken_ = true;
    if (!a.older.empty()) ::unlink(a.older.c_str());
    a.older.clear();
    if (!a.download.empty()) RemoveTemporaryFile(a.download);
    a.download.clear();
}

void Drop(AheadAttempt& a) {
    if (a.taken_) return;
    a.taken_ = true;
    if (!a.written.empty() && a.written != a.output) ::unlink(a.written.c_str());
    if (!a.older.empty())
        std::rename(a.older.c_str(), a.output.c_str());  // over the new text, if any
    else if (!a.written.empty())
        ::unlink(a.output.c_str());
    a.older.clear();
    if (!a.download.empty()) RemoveTemporaryFile(a.download);
    a.download.clear();
}

// What one slot's calls report: the pages of the attempt in hand, and the run's stop.
class RunAhead::Slot final : public CallSink {
public:
    explicit Slot(const std::atomic<bool>& stopping) : stopping_(stopping) {}
    void pagesFinished(int pages) override {
        if (current == nullptr) return;
        current->pages.store(numPages);
        current->pagesFinished.fetch_add(pages);
    }
    bool stopRequested() override { return stopping_.load(); }

    std::unique_ptr<Dispatch> own;  // the component of a further slot
    Dispatch* component = nullptr;
    AheadAttempt* current = nullptr;
    double numPages = 0;  // set on the slot's thread before CONVERT

private:
    const std::atomic<bool>& stopping_;
};

RunAhead::RunAhead(Dispatch& first, CallSinkRelay* firstSink, const Maker& maker, std::size_t slots,
                   const ConversionOptions& options, Downloader* downloader)
    : options_(options), downloader_(downloader), firstSink_(firstSink) {
    for (std::size_t i = 0; i < std::max<std::size_t>(slots, 1); ++i)
        slots_.push_back(std::make_unique<Slot>(stopping_));
    slots_.front()->component = &first;
    if (firstSink_ != nullptr) {
        firstSinkBefore_ = firstSink_->target();
        firstSink_->route(slots_.front().get());
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        try {
            threads_.emplace_back([this, i, &maker] {
                Slot& slot = *slots_[i];
                if (i > 0) {
                    // A slot whose component cannot be made only means fewer documents at once.
                    try {
                        if (maker) slot.own = maker(slot);
                    } catch (...) {
                    }
                    if (!slot.own) return;
                    slot.component = slot.own.get();
                }
                serve(slot, i > 0);
                // A further slot's host ends on the slot's own thread, as soon as the
                // slot has nothing left to take: the run's hosts end together, most of
                // them while the last documents are still converting.
                slot.component = nullptr;
                slot.own.reset();
            });
        } catch (const std::system_error&) {
            break;  // no thread to be had: fewer documents at once
        }
    }
    if (threads_.empty()) throw std::runtime_error("no thread for the conversion run");
}

RunAhead::~RunAhead() {
    stop();
    if (firstSink_ != nullptr) firstSink_->route(firstSinkBefore_);
}

void RunAhead::push(const std::shared_ptr<AheadAttempt>& attempt, bool now) {
    {
        std::lock_guard lock(mutex_);
        if (now)
            queue_.push_front(attempt);
        else
            queue_.push_back(attempt);
    }
    changed_.notify_all();
}

void RunAhead::queuedAll() {
    {
        std::lock_guard lock(mutex_);
        queuedAll_ = true;
    }
    changed_.notify_all();
}

bool RunAhead::waitFor(const AheadAttempt& attempt, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return attempt.done(); });
}

void RunAhead::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void RunAhead::serve(Slot& slot, bool leavesWhenDry) {
    for (;;) {
        std::shared_ptr<AheadAttempt> next;
        {
            std::unique_lock lock(mutex_);
            const auto leaves = [&] { return leavesWhenDry && queuedAll_ && queue_.empty(); };
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || leaves(); });
            if (stopping_ || leaves()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        attempt(slot, *next);
        {
            std::lock_guard lock(mutex_);
            next->done_ = true;
        }
        changed_.notify_all();
    }
}

// The work of one attempt, as the one-at-a-time run does it: the download of a
// web document, then the component's call sequence.
void RunAhead::attempt(Slot& slot, AheadAttempt& a) {
    try {
        if (a.web) {
            try {
                a.download = GetTempFileSpec("vbk");
            } catch (const std::system_error&) {
                a.result = Code(ConvertResult::DownloadFailed);
                return;
            }
            const auto going = [this] { return !stopping_.load(); };
            if (downloader_ == nullptr || !downloader_->DownloadWebPage(a.entry, a.download, going)) {
                if (stopping_) throw CallStopped();
                a.result = Code(ConvertResult::DownloadFailed);
                return;
            }
            a.call.pdfPath = a.download;
        }
        const bool html = options_.ProduceSimpleHTML != 0;
        a.output = OutputFileFor(a.call.pdfPath, a.call.outputFileName, html);
        // What a run that crashed left in the folder is settled before this one
        // moves anything aside there.
        leftovers_.meet(a.output);
        bool cannot = false;
        if (!a.inHand) a.older = KeepOlder(a.output, cannot);
        if (cannot) {
            // The older text cannot be kept aside: the document waits until the
            // run has it in hand, and is converted then, as one at a time.
            a.deferred = true;
            return;
        }
        slot.numPages = 0;
        slot.current = &a;
        a.result = ConvertDocument(*slot.component, a.call, options_, &slot.numPages);
        slot.current = nullptr;
        a.pages.store(slot.numPages);
        if (a.result == Code(ConvertResult::Written)) {
            const AutomationValue output = slot.component->get(member::kOutputFileName);
            a.written = output.isText() ? output.toText() : std::string();
        }
    } catch (...) {
        slot.current = nullptr;
        a.failure = std::current_exception();
    }
}

}  // namespace vbk
