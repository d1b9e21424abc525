#include "jobs/Conversion.h"

#include "core/ConversionCall.h"
#include "core/DocumentRun.h"
#include "core/OutputNames.h"
#include "core/Util.h"
#include "jobs/ConversionRun.h"
#include "jobs/Errors.h"
#include "jobs/FileServices.h"
#include "jobs/RunFolders.h"
#include "jobs/TemporaryFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace vbk {

namespace {

constexpr char kProduct[] = "Verbatik";
constexpr auto kWorkerPause = std::chrono::milliseconds(50);
constexpr auto kWorkerWait = std::chrono::milliseconds(3000);

}  // namespace

using conversion::AddErrorRecord;
using conversion::kLocation;
using conversion::PagesToConvert;
using conversion::TemporaryDownload;

double conversion::PagesToConvert(double documentPages, const ConversionOptions& options) {
    if (!std::isfinite(documentPages) || documentPages < 1) return 0;
    const double first = options.FirstPage > 0 ? options.FirstPage : 1;
    const double last = options.LastPage > 0 ? std::min<double>(options.LastPage, documentPages) : documentPages;
    return std::max(0.0, last - first + 1);
}

void conversion::AddErrorRecord(std::string& records, const std::string& entry, bool web, std::int32_t result,
                                const std::string& destination) {
    std::string record = "PDF Name: " + (web ? GetFilenameFromURL(entry) : GetFilenameFromFileSpec(entry)) + "\r\n";
    record += "Path: " + entry + "\r\n";
    record += "Error: " + ResultMessage(result) + "\r\n";
    if (const std::string problem = result == Code(ConvertResult::CannotCreateOutput) && !destination.empty()
                                        ? DestinationFolderProblem(destination)
                                        : std::string();
        !problem.empty())
        record += problem + "\r\n";
    if (result == Code(ConvertResult::CannotOpen))
        record += "Possible causes include: 1) File is not a valid PDF document, 2) Passwords are incorrect.\r\n";
    record += std::string(25, '=') + "\r\n";
    if (!records.empty()) records += "\r\n";
    records += record;
}

std::string GetFilenameFromFileSpec(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Conversion::ConvertSelectedDocument() {
    Trap(view_, "Main - ConvertSelectedDocument()", [&] {
        if (const auto entry = lists_.SelectedEntry(JobList::Pdf, "Convert Selected PDF")) ConvertPDFToText(*entry);
    });
}

void Conversion::ConvertPDFToText(const std::optional<std::string>& entry) {
    bool refused = true;
    if (!Trap(view_, kLocation, [&] { refused = ConversionRefused(); }) || refused) return;
    state_.ConversionInProgress = 1;
    state_.CancelConversion = 0;
    lastRunErrors_.clear();
    Run run(*this, entry);
    const bool ended = Trap(view_, kLocation, [&] {
        if (component_ == nullptr) {
            view_.showMessage("PAGEMILL.DLL is not properly installed or registered on your computer.", kProduct,
                              MessageIcon::Error);
            return;
        }
        if (!TakeDestination()) return;
        SetRunWriteFolders(lists_.JobDocuments(), run.entry, options_.DestinationFolderPath);
        ConvertDocuments(run);
    });
    // A run cut short skipped documents: it must not end as complete. The
    // document it stopped at is the one recorded.
    if (!ended && run.progress.finished() < static_cast<int>(run.count) && !port_.cancelRequested())
        Trap(view_, kLocation, [&] {
            std::string stoppedAt = run.inHand;
            if (stoppedAt.empty())
                stoppedAt =
                    run.entry ? *run.entry : lists_.JobDocuments()[static_cast<std::size_t>(run.progress.finished())];
            AddErrorRecord(run.ConversionErrors, stoppedAt, IsWebDocument(stoppedAt),
                           Code(ConvertResult::UnknownError));
            run.errors = true;
        });
    lastRunErrors_ = run.ConversionErrors;
    EndConversion(run);
}

// Another run or a folder scan holds the window; nothing of theirs changes.
bool Conversion::ConversionRefused() {
    if (state_.ConversionInProgress) {
        view_.showMessage("Convert request cannot be processed right now.\r\nA conversion is already in progress.",
                          "Conversion in progress", MessageIcon::Warning);
        return true;
    }
    if (state_.FolderScanInProgress) {
        view_.showMessage("Convert request cannot be processed right now.\r\nFolder contents are still be scanned.",
                          "Add Folder in progress", MessageIcon::Warning);
        return true;
    }
    return false;
}

// The destination folder chosen; false when "Other (Please Specify)" has no folder.
bool Conversion::TakeDestination() {
    if (!view_.otherDestinationSelected()) {
        options_.DestinationFolderPath.clear();
        return true;
    }
    std::string folder = ExpandHomePrefix(TrimBlanks(view_.destinationFolderText()));
    if (folder.empty()) {
        view_.showMessage("Please select a destination folder", "Invalid Destination Folder", MessageIcon::Warning);
        view_.focusDestinationFolderBox();
        return false;
    }
    if (folder.back() != '/') folder += '/';
    options_.DestinationFolderPath = folder;
    return true;
}

void Conversion::ConvertDocuments(Run& run) {
    view_.SetControlsPreConversion();
    view_.setWaitCursor(true);
    run.cursorOn = true;
    view_.processEvents();
    run.started = true;
    run.count = run.entry ? 1 : lists_.JobDocuments().count();
    if (run.count == 0) return;
    run.progress.begin(port_, run.count);
    // Planned even for one slot: that one document's host then has every CPU for its pages.
    const std::size_t slots = DocumentsInFlight(maker_ ? run.count : 1);
    if (slots > 1) {
        ConvertDocumentsAhead(run, slots);
        return;
    }
    run.workers.reserve(run.count);
    for (std::size_t i = 0; i < run.count; ++i) {
        if (run.prompted) {
            run.prompted = false;
            PromptedOwnerPassword.clear();
            PromptedUserPassword.clear();
        }
        if (ConvertOneDocument(run, i) == DocumentOutcome::Stop) return;
        run.inHand.clear();
        run.progress.documentDone();
    }
}

// The entry of document index, shown in the status bar; none when Cancel was
// pressed. Removal is refused during a run; should the table shrink
// anyway, the documents no longer in it are not converted.
std::optional<std::string> Conversion::EnterDocument(Run& run, std::size_t index) {
    if (port_.cancelRequested()) return std::nullopt;
    if (!run.entry && index >= lists_.JobDocuments().count()) return std::nullopt;
    run.inHand = run.entry ? *run.entry : lists_.JobDocuments()[index];
    view_.showCompactedPath(run.inHand);
    return run.inHand;
}

// One document through the component, converted again once after the password prompt.
Conversion::DocumentOutcome Conversion::ConvertOneDocument(Run& run, std::size_t index) {
    for (;;) {
        const std::optional<std::string> entered = EnterDocument(run, index);
        if (!entered) return DocumentOutcome::Stop;
        const std::string& entry = *entered;
        view_.processEvents();
        const bool web = IsWebDocument(entry);
        std::string download;
        TemporaryDownload deleteAfterAttempt(download);
        std::int32_t result = 0;
        try {
            result = AttemptDocument(run, entry, web, download);
        } catch (const CallStopped&) {
            // Cancel stopped the document in flight: it gets neither a text nor a record.
            return DocumentOutcome::Stop;
        }
        switch (DecideDocument(run, entry, result, run.lastCall)) {
            case Decision::Written: {
                const AutomationValue output = component_->get(member::kOutputFileName);
                const std::string path = output.isText() ? output.toText() : std::string();
                // An empty name lists nothing a user could open.
                if (!path.empty()) StartTextFileWorker(run, path);
                return DocumentOutcome::Finished;
            }
            case Decision::Again: continue;  // the download of this attempt goes with it
            case Decision::Recorded: return DocumentOutcome::Finished;
        }
    }
}

// What the run makes of a document's result, one document at a time or with
// documents in flight alike: a text is counted for the names that follow; the
// first document of a run asking for passwords (when prompting is on) asks the
// user once, and an answer converts it again; any other result is recorded.
Conversion::Decision Conversion::DecideDocument(Run& run, const std::string& entry, std::int32_t result,
                                                const DocumentCall& call) {
    const bool web = IsWebDocument(entry);
    if (result == Code(ConvertResult::Written)) {
        run.outputs.written(call.pdfPath, call.outputFileName, options_.ProduceSimpleHTML != 0);
        return Decision::Written;
    }
    if (result == Code(ConvertResult::PasswordRequired) && options_.PromptForPasswords != 0 && !run.prompted) {
        run.prompted = true;
        const std::string name = web ? GetFilenameFromURL(entry) : GetFilenameFromFileSpec(entry);
        if (view_.askPasswords("Enter the passwords for " + name, options_.PromptForPasswords, PromptedOwnerPassword,
                               PromptedUserPassword))
            return Decision::Again;
    }
    AddErrorRecord(run.ConversionErrors, entry, web, result, options_.DestinationFolderPath);
    run.errors = true;
    return Decision::Recorded;
}

// The result code of one attempt: the download of a web document, then the
// component's calls with the output name and passwords of the moment. download receives the temporary
// file's path as soon as it exists, so the caller deletes it whatever happens.
std::int32_t Conversion::AttemptDocument(Run& run, const std::string& entry, bool web, std::string& download) {
    DocumentCall call;
    call.pdfPath = entry;
    if (web) {
        // A temporary folder that is missing or full fails this download, not the run.
        try {
            download = GetTempFileSpec("vbk");
        } catch (const std::system_error&) {
            return Code(ConvertResult::DownloadFailed);
        }
        // Cancel stops the transfer; the document is recorded as not downloaded.
        const auto serveWindow = [this] {
            view_.processEvents();
            return !port_.cancelRequested();
        };
        if (downloader_ == nullptr || !downloader_->DownloadWebPage(entry, download, serveWindow))
            return Code(ConvertResult::DownloadFailed);
        call.pdfPath = download;
    }
    call.outputFileName =
        run.outputs.destinationFor(call.pdfPath, OutputFileNameFor(entry, web), options_.ProduceSimpleHTML != 0);
    const bool prompting = options_.PromptForPasswords != 0;
    call.ownerPassword = prompting ? PromptedOwnerPassword : options_.MasterOwnerPassword;
    call.userPassword = prompting ? PromptedUserPassword : options_.MasterUserPassword;
    run.documentPages = 0;
    run.progress.beginAttempt();
    run.lastCall = call;
    return ConvertDocument(*component_, call, options_, &run.documentPages);
}

// Local documents: the component names the file (beside the PDF or in the
// folder). Web documents are named after their address.
std::string Conversion::OutputFileNameFor(const std::string& entry, bool web) const {
    const std::string& folder = options_.DestinationFolderPath;
    if (!web) return folder;
    return (folder.empty() ? GetMyDocumentsFolderPath() : folder) + WebOutputName(entry);
}

// The worker asks this thread to list the file; the pause ends as soon as the
// window has done so, so short documents do not each pay the whole pause. A
// worker that had not asked by the end of its pause is served before the next
// one starts: the list follows the documents' order on a loaded machine too.
void Conversion::StartTextFileWorker(Run& run, const std::string& path) {
    // Every earlier one was served before its successor started: only the last can be waiting.
    if (!run.workers.empty()) {
        const auto last = run.workers.back().done;
        ServeWorkersUntil([last] { return last->load(); }, kWorkerWait);
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    Run::Worker worker{std::thread([this, copy = path, done]() mutable {
                           JobLists::AddTextFileToList_ThreadFunc(&lists_, std::move(copy));
                           done->store(true);
                       }),
                       done};
    run.workers.push_back(std::move(worker));
    ServeWorkersUntil([done] { return done->load(); }, kWorkerPause);
}

void Conversion::ServeWorkersUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        view_.processEvents();
        if (done()) return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        // Short naps: a worker is served within a few tenths of a millisecond, and a
        // job of hundreds of small documents must not pay a millisecond each.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::microseconds(100), until - now));
    }
}

void Conversion::EndConversion(Run& run) {
    Trap(view_, kLocation, [&] {
        if (!run.workers.empty()) ServeWorkersUntil([&run] { return run.allWorkersDone(); }, kWorkerWait);
    });
    Trap(view_, kLocation, [&] {
        if (run.cursorOn) view_.setWaitCursor(false);
        view_.SetControlsPostConversion();
        ShowFinalMessage(run);
    });
    // The flag stays set while the final message and the error list are open.
    state_.ConversionInProgress = 0;
}

void Conversion::ShowFinalMessage(const Run& run) {
    if (run.count == 0) {
        if (run.started)
            view_.showMessage(
                "There are no PDF documents to convert.\r\nUse the 'Add PDF' or 'Add Folder' buttons to add some "
                "documents.",
                kProduct, MessageIcon::Information);
        return;
    }
    const bool cancelled = port_.cancelRequested();
    if (!run.errors) {
        if (cancelled)
            view_.showMessage("Conversion Cancelled By User", kProduct, MessageIcon::Warning);
        else
            view_.showMessage("Conversion Complete", kProduct, MessageIcon::Information);
        return;
    }
    const std::string question =
        cancelled ? "Conversion cancelled by user. Some errors occurred.\r\n" : "Conversion complete with errors.\r\n";
    const MessageAnswer answer = view_.showMessage(question + "Would you like to view the errors?\r\n", kProduct,
                                                   MessageIcon::Question, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes) view_.showErrorList(run.ConversionErrors);
}

void Conversion::ShowPasswordSettings() {
    Trap(view_, "Main - ShowPasswordSettings()", [&] { view_.showPasswordSettings(options_); });
}

}  // namespace vbk
