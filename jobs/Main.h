// The job routines of the windowed program: the two job lists and their
// files, adding documents and scanning folders, and the View, Properties and
// Help services. They own the job's state and reach the window only through
// MainView, the desktop only through DesktopServices.
#pragma once

#include "core/Automation.h"
#include "core/Options.h"
#include "jobs/Desktop.h"
#include "jobs/JobDocuments.h"
#include "jobs/MainView.h"
#include "jobs/RunState.h"
#include "jobs/WebDocuments.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

class Main {
public:
    // The state is the window's: the Cancel button and the close check read the same flags.
    Main(MainView& view, DesktopServices& desktop, ConversionOptions& options, Preferences& preferences,
         RunState& state);

    // Job lists.
    bool AddPDFToList(const std::string& entry);
    void AddPDF(const std::string& entry);
    void RemovePDF(int position);
    void RemoveSelectedPDF();
    void NewConversion();
    void ResetGlobalConversionVars();
    bool AddTextFileToList(const std::string& path);
    // Worker side: the duplicate test and insertion run as one step on the
    // user-interface thread; returns once that step has run (or was dropped).
    static int AddTextFileToList_ThreadFunc(Main* job, std::string path);
    void ClearTextFilesList();

    // List files in the settings folder. folder overrides it (tests, benchmarks).
    void SaveFileLists();
    void LoadFileLists();
    void setListFolder(std::string folder) { listFolder_ = std::move(folder); }
    std::string listFolder() const;

    // Adding documents and scanning.
    void ProcessAddPDFSelection();
    // The full paths of the picked files; none when cancelled.
    std::vector<std::string> SelectPDF();
    void ProcessFolderSelection();
    void AddFolderContents(const std::string& folder);
    // Files and folders dropped on the window, taken from last to first.
    void ProcessDroppedItems(const std::vector<std::string>& items);

    // The conversion run: every document of the job, or the one entry given.
    void ConvertPDFToText(const std::optional<std::string>& entry = std::nullopt);
    void ConvertSelectedDocument();
    static std::string GetFilenameFromFileSpec(const std::string& path);

    // Passwords and web documents.
    void ShowPasswordSettings();
    void ProcessWebPDFSelection();

    // The window's component (null when it is missing) and the download service.
    void setComponent(Dispatch* component) { component_ = component; }
    void setDownloader(Downloader* downloader) { downloader_ = downloader; }

    // Shell services.
    void OpenFileUsingDefaultApp(const std::string& path);
    void GotoWebPageUsingDefaultBrowser(const std::string& address);
    void ViewSelectedPDFFile();
    void ViewSelectedTextFile();
    void ShowSelectedPDFProperties();
    void ShowSelectedTextProperties();
    void ShowFileProperties(const std::string& path);
    void ShowHelpFile(const std::string& programFolder);

    const EntryList& JobDocuments() const { return jobDocuments_; }
    const EntryList& TextFiles() const { return textFiles_; }
    RunState& state() { return state_; }
    const RunState& state() const { return state_; }
    ConversionOptions& options() { return options_; }
    Preferences& preferences() { return preferences_; }

private:
    // The conversion run (Convert.cpp).
    struct ConversionRun;
    enum class DocumentOutcome { Finished, Stop };
    bool ConversionRefused();
    bool TakeDestination();
    void ConvertDocuments(ConversionRun& run);
    DocumentOutcome ConvertOneDocument(ConversionRun& run, std::size_t index);
    std::int32_t AttemptDocument(ConversionRun& run, const std::string& entry, bool web, std::string& download);
    std::string OutputFileNameFor(const std::string& entry, bool web) const;
    void AddErrorRecord(ConversionRun& run, const std::string& entry, bool web, std::int32_t result);
    void StartTextFileWorker(ConversionRun& run, const std::string& path);
    void ServeWorkersUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void EndConversion(ConversionRun& run);
    void ShowFinalMessage(const ConversionRun& run);

    // Runs a scan of folder with the window locked; false when it was cancelled.
    bool ScanWithWindowLocked(const std::string& folder);
    void InsertTextFile(const std::string& path);
    static std::string Caption(const char* base, std::size_t count);

    MainView& view_;
    DesktopServices& desktop_;
    ConversionOptions& options_;
    Preferences& preferences_;
    RunState& state_;
    EntryList jobDocuments_;
    // The text-file list holds no table of its own in the window; this mirror
    // carries its duplicate index.
    EntryList textFiles_;
    std::string listFolder_;
    Dispatch* component_ = nullptr;
    Downloader* downloader_ = nullptr;
    // Typed at the password prompt; memory only, never logged or shown.
    std::string PromptedOwnerPassword;
    std::string PromptedUserPassword;
};

}  // namespace vbk
