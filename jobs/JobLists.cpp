/*
 * Keeps two tables, jobDocuments_ and textFiles_, in step with the window's two lists. A position
 * selected in the window indexes the table directly, so a change must reach both. PDF entries come
 * in through AddPDF, which shows the row and then records it; text files go through
 * InsertTextFile, which does both. Saving writes the tables out, and loading feeds the lines back
 * through the adding methods, which drop duplicates.
 */
#include "jobs/JobLists.h"

#include "core/Paths.h"
#include "jobs/Errors.h"
#include "jobs/FileServices.h"
#include "jobs/ListFiles.h"

#include <future>
#include <memory>

namespace vbk {

namespace {

std::string ListCaption(const char* base, std::size_t count) {
    return std::string(base) + " (" + std::to_string(count) + ")";
}

}  // namespace

// Tests and shows the entry but does not record it; AddPDF appends it to jobDocuments_ when this
// returns true. False means a duplicate or a trapped failure.
bool JobLists::AddPDFToList(const std::string& entry) {
    bool added = false;
    Trap(view_, "Main - AddPDFToList()", [&] {
        // JobDocuments mirrors the PDF list, so its index answers for the list.
        if (jobDocuments_.contains(entry)) return;
        view_.appendListItem(JobList::Pdf, entry);
        // The entry is not in the table yet, hence the + 1: with 4 recorded, the caption reads
        // "PDF Documents (5)".
        view_.setListCaption(JobList::Pdf, ListCaption(text::kPdfCaption, jobDocuments_.count() + 1));
        added = true;
    });
    return added;
}

void JobLists::AddPDF(const std::string& entry) {
    Trap(view_, "Main - AddPDF()", [&] {
        if (!AddPDFToList(entry)) return;
        jobDocuments_.append(entry);
        // During a scan the scanning text has to stay, or the first document found would replace
        // it with the Convert prompt.
        view_.setStatusText(state_.FolderScanInProgress ? text::kStatusScanning : text::kStatusPressConvert);
    });
}

void JobLists::RemovePDF(int position) {
    Trap(view_, "Main - RemovePDF()", [&] {
        // Goes first because it throws on a bad position, which leaves the window's row in place.
        // A negative position becomes a huge unsigned number and is refused as well.
        jobDocuments_.removeAt(static_cast<std::size_t>(position));
        view_.removeListItem(JobList::Pdf, position);
        const auto count = jobDocuments_.count();
        // An empty list shows the bare caption, without "(0)".
        view_.setListCaption(JobList::Pdf, count ? ListCaption(text::kPdfCaption, count) : text::kPdfCaption);
    });
}

void JobLists::RemoveSelectedPDF() {
    Trap(view_, "Main - RemoveSelectedPDF()", [&] {
        const int selected = SelectedPosition(JobList::Pdf, "Remove PDF");
        if (selected < 0) return;
        // A run walks JobDocuments by position; it must not shrink under it.
        if (state_.ConversionInProgress) {
            view_.showMessage("Can't remove a PDF document while Convert is in progress", "Remove PDF",
                              MessageIcon::Warning);
            return;
        }
        RemovePDF(selected);
    });
}

int JobLists::SelectedPosition(JobList list, const char* caption) const {
    const int selected = view_.selectedListItem(list);
    if (selected < 0)
        view_.showMessage(list == JobList::Pdf ? "No PDF document has been selected" : "No text file has been selected",
                          caption, MessageIcon::Warning);
    return selected;
}

std::optional<std::string> JobLists::SelectedEntry(JobList list, const char* caption) const {
    const int selected = SelectedPosition(list, caption);
    if (selected < 0) return std::nullopt;
    // Each window list shows its table entry for entry.
    const EntryList& entries = list == JobList::Pdf ? jobDocuments_ : textFiles_;
    // Returns a copy, so the entry outlives later changes to the list. A position beyond the table
    // throws from at() into the caller's trap.
    return entries[static_cast<std::size_t>(selected)];
}

// Empties the table alone; NewConversion clears the matching window list afterwards.
void JobLists::ResetGlobalConversionVars() {
    jobDocuments_.clear();
}

void JobLists::NewConversion() {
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

bool JobLists::AddTextFileToList(const std::string& path) {
    bool added = false;
    Trap(view_, "Main - AddTextFileToList()", [&] {
        if (textFiles_.contains(path)) return;
        InsertTextFile(path);
        added = true;
    });
    return added;
}

// Makes no duplicate test: the row is shown before append could refuse it, so callers check
// contains first.
void JobLists::InsertTextFile(const std::string& path) {
    view_.appendListItem(JobList::TextFiles, path);
    textFiles_.append(path);
    view_.setListCaption(JobList::TextFiles, ListCaption(text::kTextCaption, textFiles_.count()));
}

// The result is 0 on success and failure alike; errors go to the reporter.
int JobLists::AddTextFileToList_ThreadFunc(JobLists* lists, std::string path) {
    try {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        lists->view_.postToUiThread([lists, path = std::move(path), done] {
            Trap(lists->view_, "Main - AddTextFileToList_ThreadFunc()", [&] {
                if (!lists->textFiles_.contains(path)) lists->InsertTextFile(path);
            });
            // Trap has swallowed any failure by now, so the waiting worker is released even when
            // the insertion failed.
            done->set_value();
        });
        // Gives up this side's share of the promise. If it were kept, a dropped request could not
        // break the promise and the wait would never end.
        done.reset();
        // A request dropped unrun (the window is gone) breaks the promise and ends the wait too.
        finished.wait();
    } catch (...) {
        ReportCurrentException(lists->view_, "Main - AddTextFileToList_ThreadFunc()");
    }
    return 0;
}

void JobLists::ClearTextFilesList() {
    Trap(view_, "Main - ClearTextFilesList()", [&] {
        if (textFiles_.count() == 0) {
            view_.showMessage("There are no text files in the list.", "Clear Text Files List",
                              MessageIcon::Information);
            return;
        }
        const auto answer =
            view_.showMessage("Are you sure that you want to remove all text files from the list?",
                              "Clear Text Files List", MessageIcon::Question, MessageButtons::YesNoDefaultNo);
        if (answer != MessageAnswer::Yes) return;
        textFiles_.clear();
        view_.clearList(JobList::TextFiles);
        view_.setListCaption(JobList::TextFiles, text::kTextCaption);
    });
}

// ---- List files ----

std::string JobLists::listFolder() const {
    // File names are appended directly, so an override of "/tmp/lists" becomes "/tmp/lists/".
    return listFolder_.empty() ? SettingsFolderPath() : WithTrailingSeparator(listFolder_);
}

void JobLists::SaveFileLists() {
    Trap(view_, "Main - SaveFileLists()", [&] {
        const std::string folder = listFolder();
        // The folder must exist first, since the replacement file is written beside its target.
        if (!FolderExists(folder)) CreateFolderPath(folder);
        ReplaceFileContents(folder + text::kPdfListFile, FormatListFile(jobDocuments_.entries()));
        ReplaceFileContents(folder + text::kTextListFile, FormatListFile(textFiles_.entries()));
    });
}

void JobLists::LoadFileLists() {
    Trap(view_, "Main - LoadFileLists()", [&] {
        const std::string folder = listFolder();
        const std::string pdfList = folder + text::kPdfListFile;
        const std::string textList = folder + text::kTextListFile;
        if (PBFileExists(pdfList)) {
            // Loading adds to what is already listed. AddPDF traps for itself, so one failing line
            // does not stop the next, but a failed read ends the load before the text files.
            for (const auto& line : ParseListFile(ReadListFile(pdfList))) AddPDF(line);
        }
        if (PBFileExists(textList)) {
            for (const auto& line : ParseListFile(ReadListFile(textList))) AddTextFileToList(line);
        }
    });
}

}  // namespace vbk
