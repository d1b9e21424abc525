/*
 * Feeds the job's document list from dialogs, folder scans, drops and typed web addresses, with
 * each path ending in lists_.AddPDF. The open and folder dialogs share preferences_.CurrentFolder,
 * so each starts where the other last left off. Folder scans run on the calling thread and handle
 * window events between entries, so other commands can arrive mid-scan; the flags in state_ are
 * what refuse them and what carry a Cancel back to the scan.
 */
#include "jobs/Adding.h"

#include "core/FolderScan.h"
#include "core/Paths.h"
#include "jobs/Errors.h"
#include "jobs/FileServices.h"

namespace vbk {

std::vector<std::string> Adding::SelectPDF() {
    // Declared outside the trapped block, so a refused or cancelled pick returns an empty list.
    std::vector<std::string> files;
    Trap(view_, "Main - SelectPDF()", [&] {
        if (state_.ConversionInProgress) return;
        const std::string initial =
            preferences_.CurrentFolder.empty() ? GetMyDocumentsFolderPath() : preferences_.CurrentFolder;
        files = view_.chooseOpenFiles("Select PDF Document", "PDF Documents (*.pdf)|*.pdf", "pdf", initial);
        if (files.empty()) return;
        const auto slash = files.front().find_last_of(kSeparator);
        const std::string folder = slash == std::string::npos ? std::string() : files.front().substr(0, slash + 1);
        // Drops the trailing separator except at the root: with "/" as separator, "/docs/a.pdf"
        // gives "/docs" but "/a.pdf" keeps "/". A bare name gives an empty folder, and the next
        // dialog then starts in the documents folder.
        preferences_.CurrentFolder = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    });
    return files;
}

void Adding::ProcessAddPDFSelection() {
    Trap(view_, "Main - ProcessAddPDFSelection()", [&] {
        if (state_.ConversionInProgress) return;
        // The full paths as picked: a dialog may return files of several folders
        // (recent files, a search), which a folder and bare names cannot express.
        for (const std::string& file : SelectPDF()) lists_.AddPDF(file);
    });
}

bool Adding::ScanWithWindowLocked(const std::string& folder) {
    view_.setWaitCursor(true);
    state_.FolderScanInProgress = 1;
    // Cleared before the first processEvents, so a Cancel pressed from there on counts for this
    // scan.
    state_.CancelFolderScan = 0;
    view_.SetControlsPreFolderEnum();
    view_.processEvents();
    view_.setStatusText(text::kStatusScanning);
    // Traps its own errors, so the steps below still unlock the window after a failed scan.
    AddFolderContents(folder);
    view_.SetControlsPostFolderEnum();
    state_.FolderScanInProgress = 0;
    view_.setStatusText(text::kStatusPressConvert);
    view_.setWaitCursor(false);
    return state_.CancelFolderScan == 0;
}

void Adding::ProcessFolderSelection() {
    Trap(view_, "Main - ProcessFolderSelection()", [&] {
        // Only a Cancel pressed during this command's own scan is reported;
        // a flag left from an earlier Cancel is not.
        bool cancelled = false;
        if (!state_.ConversionInProgress && !state_.FolderScanInProgress) {
            const std::string initial =
                preferences_.CurrentFolder.empty() ? GetMyDocumentsFolderPath() : preferences_.CurrentFolder;
            const std::string folder = view_.chooseFolder("Select folder containing PDF documents", initial);
            if (!folder.empty()) {
                preferences_.CurrentFolder = folder;
                cancelled = !ScanWithWindowLocked(folder);
            }
        }
        // Shown only after the scan has returned, when the controls and cursor are already
        // restored.
        if (cancelled) view_.showMessage("Add Folder cancelled by user", "Verbatik", MessageIcon::Warning);
    });
}

void Adding::AddFolderContents(const std::string& folder) {
    Trap(view_, "Main - AddFolderContents()", [&] {
        FolderScanHooks hooks;
        // Without this the Cancel click would not be handled during the scan, and the flag read
        // below would never change.
        hooks.beforeEntry = [this] { view_.processEvents(); };
        hooks.cancelled = [this] { return state_.CancelFolderScan != 0; };
        ScanFolder(
            folder, options_.IncludeSubFolders, [this](const std::string& path) { lists_.AddPDF(path); }, hooks);
    });
}

void Adding::ProcessDroppedItems(const std::vector<std::string>& items) {
    Trap(view_, "frmMain - CUSTOM", [&] {
        // A drop during a scan would start a scan inside the scan; both are refused.
        if (state_.ConversionInProgress || state_.FolderScanInProgress) return;
        // Dropping a.pdf, a folder and b.pdf adds b.pdf, then the folder's documents, then a.pdf.
        // Items that are neither are passed over silently.
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            if (HasPdfExtension(*item))
                lists_.AddPDF(*item);
            else if (FolderExists(*item))
                ScanWithWindowLocked(*item);
        }
    });
}

void Adding::ProcessWebPDFSelection() {
    Trap(view_, "Main - ProcessWebPDFSelection()", [&] {
        // A dismissed dialog yields no address and adds nothing.
        if (const auto address = view_.askWebAddress()) lists_.AddPDF(*address);
    });
}

}  // namespace vbk
