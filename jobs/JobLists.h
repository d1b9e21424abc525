// The two job lists and their list files: the PDF documents of the job and the
// text files its runs wrote. Each list mirrors its window list entry for entry,
// and its index answers the duplicate test.
#pragma once

#include "jobs/JobDocuments.h"
#include "jobs/MainView.h"
#include "jobs/RunState.h"

#include <optional>
#include <string>

namespace vbk {

namespace text {
inline constexpr char kPdfCaption[] = "PDF Documents";
inline constexpr char kTextCaption[] = "Text Files";
inline constexpr char kStatusNewJob[] = "Press 'Add PDF' or 'Add Folder' to select documents.";
inline constexpr char kStatusPressConvert[] = "Press the Convert button to begin conversion.";
inline constexpr char kStatusScanning[] = "Scanning folder...";
inline constexpr char kPdfListFile[] = "PDFDocumentsList.txt";
inline constexpr char kTextListFile[] = "TextFilesList.txt";
}  // namespace text

class JobLists {
public:
    // The state is the window's: a scan in progress changes the status text an addition shows.
    JobLists(MainView& view, const RunState& state) : view_(view), state_(state) {}

    bool AddPDFToList(const std::string& entry);
    void AddPDF(const std::string& entry);
    void RemovePDF(int position);
    void RemoveSelectedPDF();
    void NewConversion();
    void ResetGlobalConversionVars();
    bool AddTextFileToList(const std::string& path);
    // Worker side: the duplicate test and insertion run as one step on the
    // user-interface thread; returns once that step has run (or was dropped).
    static int AddTextFileToList_ThreadFunc(JobLists* lists, std::string path);
    void ClearTextFilesList();

    // List files in the settings folder. folder overrides it (tests, benchmarks).
    void SaveFileLists();
    void LoadFileLists();
    void setListFolder(std::string folder) { listFolder_ = std::move(folder); }
    std::string listFolder() const;

    // The selected position of list, or -1 after the warning under caption that
    // nothing is selected.
    int SelectedPosition(JobList list, const char* caption) const;
    // The selected entry of list; nothing after that warning.
    std::optional<std::string> SelectedEntry(JobList list, const char* caption) const;

    const EntryList& JobDocuments() const { return jobDocuments_; }
    const EntryList& TextFiles() const { return textFiles_; }

private:
    void InsertTextFile(const std::string& path);

    MainView& view_;
    const RunState& state_;
    EntryList jobDocuments_;
    // The text-file list holds no table of its own in the window; this mirror
    // carries its duplicate index.
    EntryList textFiles_;
    std::string listFolder_;
};

}  // namespace vbk
