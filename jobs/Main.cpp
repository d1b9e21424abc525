/*
 * Drives a whole job in one class: its lists, their files, adding by dialog, folder or drop, and
 * the desktop commands. Documents from these sources meet in AddPDF, which shows an entry and then
 * records it in jobDocuments_; text files meet in InsertTextFile. The tables mirror the window's
 * lists by position, so a selected row indexes them directly. The flags in state_ keep adding,
 * scanning and converting apart. Commands run under Trap, and because the trap swallows failures,
 * a command called by another returns normally even after an error.
 */
#include "jobs/Main.h"

#include "core/FolderScan.h"
#include "core/Paths.h"
#include "jobs/Errors.h"
#include "jobs/FileServices.h"
#include "jobs/ListFiles.h"

#include <future>
#include <memory>

namespace vbk {

Main::Main(MainView& view, DesktopServices& desktop, ConversionOptions& options, Preferences& preferences,
           RunState& state)
    : view_(view), desktop_(desktop), options_(options), preferences_(preferences), state_(state) {}

std::string Main::Caption(const char* base, std::size_t count) {
    return std::string(base) + " (" + std::to_string(count) + ")";
}

// ---- Job lists ----

bool Main::AddPDFToList(const std::string& entry) {
    // Declared outside the trapped body so that a failure there still returns a value, false,
    // which AddPDF treats like a duplicate.
    bool added = false;
    Trap(view_, "Main - AddPDFToList()", [&] {
        // JobDocuments mirrors the PDF list, so its index answers for the list.
        if (jobDocuments_.contains(entry)) return;
        view_.appendListItem(JobList::Pdf, entry);
        // Counts the entry that AddPDF has yet to record: the first document gives 0 + 1, "PDF
        // Documents (1)".
        view_.setListCaption(JobList::Pdf, Caption(text::kPdfCaption, jobDocuments_.count() + 1));
        added = true;
    });
    return added;
}

void Main::AddPDF(const std::string& entry) {
    Trap(view_, "Main - AddPDF()", [&] {
        if (!AddPDFToList(entry)) return;
        // Recording follows the display. From here on contains finds the entry and a second add is
        // refused.
        jobDocuments_.append(entry);
        // AddFolderContents calls AddPDF for the paths it is given, so this choice keeps the
        // scanning text up until ScanWithWindowLocked replaces it.
        view_.setStatusText(state_.FolderScanInProgress ? text::kStatusScanning : text::kStatusPressConvert);
    });
}

void Main::RemovePDF(int position) {
    Trap(view_, "Main - RemovePDF()", [&] {
        // Throws for a position outside the table, before the window's row is touched, so both
        // lists stay as they were.
        jobDocuments_.removeAt(static_cast<std::size_t>(position));
        view_.removeListItem(JobList::Pdf, position);
        const auto count = jobDocuments_.count();
        view_.setListCaption(JobList::Pdf, count ? Caption(text::kPdfCaption, count) : text::kPdfCaption);
    });
}

void Main::RemoveSelectedPDF() {
    Trap(view_, "Main - RemoveSelectedPDF()", [&] {
        const int selected = view_.selectedListItem(JobList::Pdf);
        // A negative position means no selection. It is tested before the run check, so that
        // warning comes first even during a conversion.
        if (selected < 0) {
            view_.showMessage("No PDF document has been selected", "Remove PDF", MessageIcon::Warning);
            return;
        }
        // A run walks JobDocuments by position; it must not shrink under it.
        if (state_.ConversionInProgress) {
            view_.showMessage("Can't remove a PDF document while Convert is in progress", "Remove PDF",
                              MessageIcon::Warning);
            return;
        }
        RemovePDF(selected);
    });
}

void Main::ResetGlobalConversionVars() {
    // Touches neither the window nor textFiles_; NewConversion resets those itself.
    jobDocuments_.clear();
}

void Main::NewConversion() {
    Trap(view_, "Main - NewConversion()", [&] {
        ResetGlobalConversionVars();
        textFiles_.clear();
        view_.clearList(JobList::Pdf);
        view_.clearList(JobList::TextFiles);
        view_.setStatusText(text::kStatusNewJob);
        view_.setListCaption(JobList::Pdf, text::kPdfCaption);
        view_.setListCaption(JobList::TextFiles, text::kTextCaption);
    });
}

bool Main::AddTextFileToList(const std::string& path) {
    bool added = false;
    Trap(view_, "Main - AddTextFileToList()", [&] {
        // InsertTextFile shows the row without testing, so the test has to come first.
        if (textFiles_.contains(path)) return;
        InsertTextFile(path);
        added = true;
    });
    return added;
}

void Main::InsertTextFile(const std::string& path) {
    view_.appendListItem(JobList::TextFiles, path);
    // Recorded before the caption is built, so count() already includes the file and needs no + 1.
    textFiles_.append(path);
    view_.setListCaption(JobList::TextFiles, Caption(text::kTextCaption, textFiles_.count()));
}

// Called from a worker: posts the insertion to the user-interface thread and blocks until it has
// run or been dropped. Returns 0 even after a failure, which is reported instead.
int Main::AddTextFileToList_ThreadFunc(Main* job, std::string path) {
    try {
        // Shared between this function and the posted step, which holds its own reference for as
        // long as it exists.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        job->view_.postToUiThread([job, path = std::move(path), done] {
            Trap(job->view_, "Main - AddTextFileToList_ThreadFunc()", [&] {
                // Test and insertion happen in one posted step, so no other posted insertion can
                // slip in between them and list the path twice.
                if (!job->textFiles_.contains(path)) job->InsertTextFile(path);
            });
            // Stands after the trap, not inside it, so that a failed insertion still wakes the
            // worker.
            done->set_value();
        });
        // Leaves the posted step as the promise's last owner; otherwise dropping that step would
        // leave the worker waiting for good.
        done.reset();
        // A request dropped unrun (the window is gone) breaks the promise and ends the wait too.
        finished.wait();
    } catch (...) {
        ReportCurrentException(job->view_, "Main - AddTextFileToList_ThreadFunc()");
    }
    return 0;
}

void Main::ClearTextFilesList() {
    Trap(view_, "Main - ClearTextFilesList()", [&] {
        if (textFiles_.count() == 0) {
            view_.showMessage("There are no text files in the list.", "Clear Text Files List",
                              MessageIcon::Information);
            return;
        }
        const auto answer =
            view_.showMessage("Are you sure that you want to remove all text files from the list?",
                              "Clear Text Files List", MessageIcon::Question, MessageButtons::YesNoDefaultNo);
        // Any answer other than Yes leaves both the table and the window list untouched.
        if (answer != MessageAnswer::Yes) return;
        textFiles_.clear();
        view_.clearList(JobList::TextFiles);
        view_.setListCaption(JobList::TextFiles, text::kTextCaption);
    });
}

// ---- List files ----

std::string Main::listFolder() const {
    // An override gains its trailing separator here, because the save and load code joins folder
    // and file name without one.
    return listFolder_.empty() ? SettingsFolderPath() : WithTrailingSeparator(listFolder_);
}

void Main::SaveFileLists() {
    Trap(view_, "Main - SaveFileLists()", [&] {
        const std::string folder = listFolder();
        if (!FolderExists(folder)) CreateFolderPath(folder);
        // The PDF list is written first; if that throws, the trap ends the save and the text list
        // file keeps its earlier content.
        ReplaceFileContents(folder + text::kPdfListFile, FormatListFile(jobDocuments_.entries()));
        ReplaceFileContents(folder + text::kTextListFile, FormatListFile(textFiles_.entries()));
    });
}

void Main::LoadFileLists() {
    Trap(view_, "Main - LoadFileLists()", [&] {
        const std::string folder = listFolder();
        const std::string pdfList = folder + text::kPdfListFile;
        const std::string textList = folder + text::kTextListFile;
        // A missing list file is no error: that list just gains nothing.
        if (PBFileExists(pdfList)) {
            // Lines pass through the normal add, so duplicates of entries already listed are
            // dropped and the caption and status follow.
            for (const auto& line : ParseListFile(ReadListFile(pdfList))) AddPDF(line);
        }
        if (PBFileExists(textList)) {
            for (const auto& line : ParseListFile(ReadListFile(textList))) AddTextFileToList(line);
        }
    });
}

// ---- Adding documents and scanning ----

std::vector<std::string> Main::SelectPDF() {
    std::vector<std::string> files;
    Trap(view_, "Main - SelectPDF()", [&] {
        // During a conversion the dialog does not open and the caller gets an empty list, the same
        // as when nothing is picked.
        if (state_.ConversionInProgress) return;
        const std::string initial =
            preferences_.CurrentFolder.empty() ? GetMyDocumentsFolderPath() : preferences_.CurrentFolder;
        files = view_.chooseOpenFiles("Select PDF Document", "PDF Documents (*.pdf)|*.pdf", "pdf", initial);
        if (files.empty()) return;
        // The first file decides the remembered folder: "/docs/a.pdf" is cut to "/docs/".
        const auto slash = files.front().find_last_of(kSeparator);
        const std::string folder = slash == std::string::npos ? std::string() : files.front().substr(0, slash + 1);
        // Drops the trailing separator, giving "/docs", but keeps a lone "/" for a file in the
        // root. An empty result makes the next dialog start in the documents folder.
        preferences_.CurrentFolder = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    });
    return files;
}

void Main::ProcessAddPDFSelection() {
    Trap(view_, "Main - ProcessAddPDFSelection()", [&] {
        if (state_.ConversionInProgress) return;
        // The full paths as picked: a dialog may return files of several folders
        // (recent files, a search), which a folder and bare names cannot express.
        for (const std::string& file : SelectPDF()) AddPDF(file);
    });
}

// Has no trap of its own. Returns false when the scan was cancelled; a scan that failed otherwise
// counts as finished, its error having been reported in AddFolderContents.
bool Main::ScanWithWindowLocked(const std::string& folder) {
    view_.setWaitCursor(true);
    // Both flags are set before processEvents below: a drop or Add Folder handled there is
    // refused, and a Cancel left from an earlier scan is cleared without losing one pressed from
    // now on.
    state_.FolderScanInProgress = 1;
    state_.CancelFolderScan = 0;
    view_.SetControlsPreFolderEnum();
    view_.processEvents();
    view_.setStatusText(text::kStatusScanning);
    // Traps its own failures, so the controls, flag and cursor are restored below even when the
    // scan throws.
    AddFolderContents(folder);
    view_.SetControlsPostFolderEnum();
    state_.FolderScanInProgress = 0;
    view_.setStatusText(text::kStatusPressConvert);
    view_.setWaitCursor(false);
    return state_.CancelFolderScan == 0;
}

void Main::ProcessFolderSelection() {
    Trap(view_, "Main - ProcessFolderSelection()", [&] {
        // Only a Cancel pressed during this command's own scan is reported;
        // a flag left from an earlier Cancel is not.
        bool cancelled = false;
        // Events are handled during a scan, so this command can arrive in the middle of one; the
        // second test stops a nested scan.
        if (!state_.ConversionInProgress && !state_.FolderScanInProgress) {
            const std::string initial =
                preferences_.CurrentFolder.empty() ? GetMyDocumentsFolderPath() : preferences_.CurrentFolder;
            const std::string folder = view_.chooseFolder("Select folder containing PDF documents", initial);
            // An empty folder means none was chosen; the remembered folder then stays as it is.
            if (!folder.empty()) {
                // Stored before the scan, so the choice is remembered even if the scan is
                // cancelled.
                preferences_.CurrentFolder = folder;
                cancelled = !ScanWithWindowLocked(folder);
            }
        }
        if (cancelled) view_.showMessage("Add Folder cancelled by user", "Verbatik", MessageIcon::Warning);
    });
}

void Main::AddFolderContents(const std::string& folder) {
    Trap(view_, "Main - AddFolderContents()", [&] {
        FolderScanHooks hooks;
        // Handling events amid the scan keeps the window responsive and lets a Cancel press set
        // the flag that the next hook reads.
        hooks.beforeEntry = [this] { view_.processEvents(); };
        hooks.cancelled = [this] { return state_.CancelFolderScan != 0; };
        // Paths already listed are dropped in AddPDF, so scanning the same folder twice adds
        // nothing the second time.
        ScanFolder(
            folder, options_.IncludeSubFolders, [this](const std::string& path) { AddPDF(path); }, hooks);
    });
}

void Main::ProcessDroppedItems(const std::vector<std::string>& items) {
    Trap(view_, "frmMain - CUSTOM", [&] {
        // A drop during a scan would start a scan inside the scan; both are refused.
        if (state_.ConversionInProgress || state_.FolderScanInProgress) return;
        // Walks the items from last to first, so a drop of a.pdf and b.pdf lists b.pdf first.
        // Items that are neither PDF names nor folders are passed over silently. The scan's result
        // is not used, so a cancelled scan shows no message here.
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            if (HasPdfExtension(*item))
                AddPDF(*item);
            else if (FolderExists(*item))
                ScanWithWindowLocked(*item);
        }
    });
}

// ---- Shell services ----

void Main::OpenFileUsingDefaultApp(const std::string& path) {
    Trap(view_, "Main - OpenFileUsingDefaultApp()", [&] {
        // The chooser is the second resort, for a path the default application did not take.
        if (!desktop_.openWithDefaultApplication(path)) desktop_.chooseApplicationAndOpen(path);
    });
}

void Main::GotoWebPageUsingDefaultBrowser(const std::string& address) {
    Trap(view_, "Main - GotoWebPageUsingDefaultBrowser()", [&] {
        // The address goes through the same call as a file path, but a refusal brings a message
        // and not the chooser.
        if (!desktop_.openWithDefaultApplication(address))
            view_.showMessage("Unable to navigate to the web page.  Make sure that you are connected to the Internet.",
                              "Verbatik", MessageIcon::Warning);
    });
}

void Main::ViewSelectedPDFFile() {
    Trap(view_, "Main - ViewSelectedPDFFile()", [&] {
        const int selected = view_.selectedListItem(JobList::Pdf);
        if (selected < 0) {
            view_.showMessage("No PDF document has been selected", "View PDF", MessageIcon::Warning);
            return;
        }
        // The entry comes from the table, not from the window's text. A position beyond the table
        // throws from at() and is reported by this trap.
        OpenFileUsingDefaultApp(jobDocuments_[static_cast<std::size_t>(selected)]);
    });
}

void Main::ViewSelectedTextFile() {
    Trap(view_, "Main - ViewSelectedTextFile()", [&] {
        const int selected = view_.selectedListItem(JobList::TextFiles);
        if (selected < 0) {
            view_.showMessage("No text file has been selected", "View Text File", MessageIcon::Warning);
            return;
        }
        OpenFileUsingDefaultApp(textFiles_[static_cast<std::size_t>(selected)]);
    });
}

void Main::ShowSelectedPDFProperties() {
    Trap(view_, "Main - ShowSelectedPDFProperties()", [&] {
        const int selected = view_.selectedListItem(JobList::Pdf);
        if (selected < 0) {
            view_.showMessage("No PDF document has been selected", "Show PDF Properties", MessageIcon::Warning);
            return;
        }
        ShowFileProperties(jobDocuments_[static_cast<std::size_t>(selected)]);
    });
}

void Main::ShowSelectedTextProperties() {
    Trap(view_, "Main - ShowSelectedTextProperties()", [&] {
        const int selected = view_.selectedListItem(JobList::TextFiles);
        if (selected < 0) {
            view_.showMessage("No text file has been selected", "Show Text File Properties", MessageIcon::Warning);
            return;
        }
        ShowFileProperties(textFiles_[static_cast<std::size_t>(selected)]);
    });
}

// Runs inside the trap of the two commands above, so a throw here is reported under their
// location.
void Main::ShowFileProperties(const std::string& path) {
    // Stops at the first call that returns true; the message needs both to return false.
    if (desktop_.showPropertiesInFileManager(path) || desktop_.showPropertiesDialog(path)) return;
    view_.showMessage("Unable to display properties", "", MessageIcon::Error);
}

void Main::ShowHelpFile(const std::string& programFolder) {
    // The manual is opened like any other file, trap and chooser included, so a refusal by the
    // default application leads to the chooser.
    OpenFileUsingDefaultApp(HelpFilePath(programFolder));
}

}  // namespace vbk
