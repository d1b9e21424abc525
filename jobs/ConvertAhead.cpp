// The window's run with documents in flight. Workers convert ahead; this thread
// takes their attempts in document order and does with each exactly what one
// document at a time does, so the bar, the text-file list, the records, the
// prompt and the final message come out the same. An attempt made on other
// terms than one at a time would have used (another output name after an
// earlier document failed, other passwords after a prompt) is dropped and the
// document converted again, in hand.
#include "jobs/Conversion.h"

#include "jobs/ConversionRun.h"
#include "jobs/RunAhead.h"

namespace vbk {

using conversion::PagesToConvert;

namespace {

// How long the window goes at most without handling its events while it waits.
constexpr auto kServeInterval = std::chrono::milliseconds(10);

bool SameTerms(const AheadAttempt& a, const AheadAttempt& b) {
    return a.entry == b.entry && a.call.outputFileName == b.call.outputFileName &&
           a.call.ownerPassword == b.call.ownerPassword && a.call.userPassword == b.call.userPassword;
}

// Drops every attempt not taken once the workers are gone, however the run ends.
class DropUntaken {
public:
    DropUntaken(RunAhead& ahead, std::vector<std::shared_ptr<AheadAttempt>>& attempts)
        : ahead_(ahead), attempts_(attempts) {}
    ~DropUntaken() {
        ahead_.stop();
        for (const auto& a : attempts_) Drop(*a);
    }
    DropUntaken(const DropUntaken&) = delete;
    DropUntaken& operator=(const DropUntaken&) = delete;

private:
    RunAhead& ahead_;
    std::vector<std::shared_ptr<AheadAttempt>>& attempts_;
};

}  // namespace

std::shared_ptr<AheadAttempt> Conversion::AttemptFor(const Run&, const std::string& entry,
                                                     const std::string& outputFileName) const {
    auto a = std::make_shared<AheadAttempt>();
    a->entry = entry;
    a->web = IsWebDocument(entry);
    a->call.pdfPath = entry;
    a->call.outputFileName = outputFileName;
    const bool prompting = options_.PromptForPasswords != 0;
    a->call.ownerPassword = prompting ? PromptedOwnerPassword : options_.MasterOwnerPassword;
    a->call.userPassword = prompting ? PromptedUserPassword : options_.MasterUserPassword;
    return a;
}

void Conversion::ConvertDocumentsAhead(Run& run, std::size_t slots) {
    const bool html = options_.ProduceSimpleHTML != 0;
    std::vector<std::shared_ptr<AheadAttempt>> attempts;
    attempts.reserve(run.count);
    // Named as if every document before gives a text, the usual case.
    RunOutputs names;
    for (std::size_t i = 0; i < run.count; ++i) {
        const std::string entry = run.entry ? *run.entry : lists_.JobDocuments()[i];
        const std::string name = names.reserve(entry, OutputFileNameFor(entry, IsWebDocument(entry)), html);
        attempts.push_back(AttemptFor(run, entry, name));
    }
    RunAhead ahead(*component_, relay_, maker_, slots, options_, downloader_);
    DropUntaken dropLater(ahead, attempts);
    for (const auto& a : attempts) ahead.push(a);
    ahead.queuedAll();
    for (std::size_t i = 0; i < run.count; ++i) {
        if (run.prompted) {
            run.prompted = false;
            PromptedOwnerPassword.clear();
            PromptedUserPassword.clear();
        }
        if (TakeDocument(run, ahead, attempts, i) == DocumentOutcome::Stop) return;
        run.inHand.clear();
        run.progress.documentDone();
    }
}

Conversion::DocumentOutcome Conversion::TakeDocument(Run& run, RunAhead& ahead,
                                                     std::vector<std::shared_ptr<AheadAttempt>>& attempts,
                                                     std::size_t index) {
    const bool html = options_.ProduceSimpleHTML != 0;
    bool again = false;  // the prompt was answered: the document is converted again
    // Serves the window until a is done; false when Cancel stopped it first.
    const auto await = [&](AheadAttempt& a) {
        int fed = 0;
        run.progress.beginAttempt();
        for (;;) {
            const bool done = ahead.waitFor(a, kServeInterval);
            if (const int pages = a.pagesFinished.load(); pages > fed) {
                run.progress.pagesReported(pages - fed, PagesToConvert(a.pages.load(), options_));
                fed = pages;
            }
            if (done) return true;
            view_.processEvents();
            run.served = std::chrono::steady_clock::now();
            if (port_.cancelRequested()) {
                ahead.stop();
                return a.done() && !a.failure;  // one that finished meanwhile is taken as it is
            }
        }
    };
    for (;;) {
        const std::optional<std::string> entered = EnterDocument(run, index);
        if (!entered) return DocumentOutcome::Stop;
        const std::string& entry = *entered;
        // Documents taken faster than a screen refresh need not each repaint the
        // window: it is served when it has waited kServeInterval, and in every wait.
        if (const auto now = std::chrono::steady_clock::now(); now - run.served >= kServeInterval) {
            view_.processEvents();
            run.served = now;
        }
        const bool web = IsWebDocument(entry);
        std::shared_ptr<AheadAttempt> wanted =
            AttemptFor(run, entry, run.outputs.destinationFor(entry, OutputFileNameFor(entry, web), html));
        std::shared_ptr<AheadAttempt>& a = attempts[index];
        if (again || a->deferred || !SameTerms(*a, *wanted)) {
            // Its text (if any) goes before another document may write that name.
            if (!await(*a)) return DocumentOutcome::Stop;
            Drop(*a);
            wanted->inHand = true;
            a = wanted;
            ahead.push(a, true);
            again = false;
        }
        if (!await(*a)) return DocumentOutcome::Stop;
        if (a->deferred) continue;
        if (a->failure) {
            try {
                std::rethrow_exception(a->failure);
            } catch (const CallStopped&) {
                // Cancel stopped the document in flight: it gets neither a text nor a record.
                return DocumentOutcome::Stop;
            }
        }
        // A document without a text leaves what one at a time leaves: the older text.
        if (a->result == Code(ConvertResult::Written))
            Take(*a);
        else
            Drop(*a);
        switch (DecideDocument(run, entry, a->result, a->call)) {
            case Decision::Written:
                // An empty name lists nothing a user could open.
                if (!a->written.empty()) lists_.AddTextFileToList(a->written);
                return DocumentOutcome::Finished;
            case Decision::Again: again = true; continue;
            case Decision::Recorded: return DocumentOutcome::Finished;
        }
    }
}

}  // namespace vbk
