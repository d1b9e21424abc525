// Documents of the window's run converted ahead of the one the run takes: one
// worker thread and one component host per slot, the window's own component
// the first. The run takes the attempts in document order and decides alone
// what the user sees; a worker only converts (and downloads a web document
// first, as part of its document's work).
//
// No text is left for a document the run does not take: before an attempt
// converted ahead writes its text, a text already there is moved to a hidden
// name beside it; the run takes the attempt and that goes, or does not and it
// comes back over the new text (which goes where there was none). The
// document in hand needs none of this: a component stopped mid-call leaves no
// text (PAGEMILL writes under no name until its text is whole). Should the
// window die mid-run, the hidden texts are put back by the next run into
// their folder (core/Leftovers.h).
#pragma once

#include "core/CallSink.h"
#include "core/ConversionCall.h"
#include "core/Leftovers.h"
#include "core/Options.h"
#include "jobs/WebDocuments.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vbk {

// One attempt at one document.
struct AheadAttempt {
    // Asked by the run.
    std::string entry;
    bool web = false;
    DocumentCall call;    // pdfPath is the entry; a web document's download replaces it
    bool inHand = false;  // the run waits for this one: no older text need be kept
    // Answered by the worker; read by the run once done() is true.
    std::int32_t result = 0;
    std::string written;   // OUTPUTFILENAME once a text was written
    std::string download;  // a web document's temporary file, deleted by the run
    std::string output;    // the file the text goes to
    std::string older;     // what was there, under its hidden name
    std::exception_ptr failure;
    bool deferred = false;  // not converted: to be made again once in hand
    // While it runs: NUMPAGES and the pages finished so far.
    std::atomic<double> pages{0};
    std::atomic<int> pagesFinished{0};

    bool done() const { return done_.load(); }

private:
    friend class RunAhead;
    std::atomic<bool> done_{false};
    bool taken_ = false;  // settled by Take or Drop
    friend void Take(AheadAttempt& attempt);
    friend void Drop(AheadAttempt& attempt);
};

// The run takes the attempt: the older text goes for good, the download too.
void Take(AheadAttempt& attempt);
// The run does not take the attempt: the older text comes back, or the new one
// goes where there was none; a download goes too.
void Drop(AheadAttempt& attempt);

class RunAhead {
public:
    // Makes the component of a further slot with the sink its calls report to.
    using Maker = std::function<std::unique_ptr<Dispatch>(CallSink& sink)>;

    // first serves the first slot, reporting through firstSink (routed to the
    // slot for the run's length, and back to whatever it served before).
    RunAhead(Dispatch& first, CallSinkRelay* firstSink, const Maker& maker, std::size_t slots,
             const ConversionOptions& options, Downloader* downloader);
    ~RunAhead();
    RunAhead(const RunAhead&) = delete;
    RunAhead& operator=(const RunAhead&) = delete;

    // Queues an attempt: behind the others, or (now) before them.
    void push(const std::shared_ptr<AheadAttempt>& attempt, bool now = false);
    // Every attempt of the run so far is queued: from now on a further slot
    // with nothing to take ends, its host with it. Attempts pushed later (a
    // document converted again, in hand) go to the slots still there; the
    // first is there until stop().
    void queuedAll();
    // Waits at most limit for the attempt; true once it is done.
    bool waitFor(const AheadAttempt& attempt, std::chrono::milliseconds limit);
    // Stops the calls and downloads in flight and every worker; attempts not
    // done stay so. Waits for the workers.
    void stop();

private:
    class Slot;
    void serve(Slot& slot, bool leavesWhenDry);
    void attempt(Slot& slot, AheadAttempt& a);

    const ConversionOptions& options_;
    Downloader* downloader_;
    CallSinkRelay* firstSink_;
    CallSink* firstSinkBefore_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<AheadAttempt>> queue_;
    std::atomic<bool> stopping_{false};
    bool queuedAll_ = false;  // under mutex_
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::thread> threads_;
    LeftoverSweep leftovers_;  // each folder once a run
};

}  // namespace vbk
