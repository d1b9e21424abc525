// The conversion run: every document of the job (or one entry) through the
// component, on the user-interface thread, with the window served between
// documents so Cancel reaches the run. Progress and the Cancel request go
// through the RunPort handed in; the texts written join the text-file list.
#pragma once

#include "core/Automation.h"
#include "core/CallSink.h"
#include "core/ConversionCall.h"
#include "core/Options.h"
#include "jobs/JobLists.h"
#include "jobs/MainView.h"
#include "jobs/RunPort.h"
#include "jobs/RunState.h"
#include "jobs/WebDocuments.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vbk {

// The text after the last "/" of a local path.
std::string GetFilenameFromFileSpec(const std::string& path);

class RunAhead;
struct AheadAttempt;

class Conversion {
public:
    // Makes one more component for a run with documents in flight, reporting to sink.
    using ComponentMaker = std::function<std::unique_ptr<Dispatch>(CallSink& sink)>;

    // The state is the window's: the close check reads ConversionInProgress.
    Conversion(MainView& view, JobLists& lists, ConversionOptions& options, RunState& state, RunPort& port)
        : view_(view), lists_(lists), options_(options), state_(state), port_(port) {}

    // Every document of the job, or the one entry given.
    void ConvertPDFToText(const std::optional<std::string>& entry = std::nullopt);
    void ConvertSelectedDocument();
    void ShowPasswordSettings();

    // The window's component (null when it is missing) and the download service.
    // relay is the sink the component was made with: a run routes it to itself,
    // to hear the component's waits and pages and to stop the call in flight.
    void setComponent(Dispatch* component, CallSinkRelay* relay = nullptr) {
        component_ = component;
        relay_ = relay;
    }
    void setDownloader(Downloader* downloader) { downloader_ = downloader; }
    // The error records of the last run that ended; empty while one runs.
    const std::string& LastRunErrors() const { return lastRunErrors_; }
    // With a maker, a run of several documents has as many in flight as cores,
    // the window's component the first, one more component each; what the user
    // sees is what one document at a time shows. Without one, one at a time.
    void setComponentMaker(ComponentMaker maker) { maker_ = std::move(maker); }

private:
    struct Run;
    enum class DocumentOutcome { Finished, Stop };
    enum class Decision { Written, Again, Recorded };
    bool ConversionRefused();
    bool TakeDestination();
    void ConvertDocuments(Run& run);
    void ConvertDocumentsAhead(Run& run, std::size_t slots);
    DocumentOutcome TakeDocument(Run& run, RunAhead& ahead, std::vector<std::shared_ptr<AheadAttempt>>& attempts,
                                 std::size_t index);
    std::shared_ptr<AheadAttempt> AttemptFor(const Run& run, const std::string& entry,
                                             const std::string& outputFileName) const;
    std::optional<std::string> EnterDocument(Run& run, std::size_t index);
    Decision DecideDocument(Run& run, const std::string& entry, std::int32_t result, const DocumentCall& call);
    DocumentOutcome ConvertOneDocument(Run& run, std::size_t index);
    std::int32_t AttemptDocument(Run& run, const std::string& entry, bool web, std::string& download);
    std::string OutputFileNameFor(const std::string& entry, bool web) const;
    void StartTextFileWorker(Run& run, const std::string& path);
    void ServeWorkersUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void EndConversion(Run& run);
    void ShowFinalMessage(const Run& run);

    MainView& view_;
    JobLists& lists_;
    ConversionOptions& options_;
    RunState& state_;
    RunPort& port_;
    Dispatch* component_ = nullptr;
    CallSinkRelay* relay_ = nullptr;
    Downloader* downloader_ = nullptr;
    std::string lastRunErrors_;
    ComponentMaker maker_;
    // Typed at the password prompt; memory only, never logged or shown.
    std::string PromptedOwnerPassword;
    std::string PromptedUserPassword;
};

}  // namespace vbk
