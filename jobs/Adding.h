// Adding documents to the job: files picked in the open dialog, a folder's
// PDF documents found by the folder scan, dropped files and folders, and web
// addresses typed into the Add Web-based PDF dialog.
#pragma once

#include "core/Options.h"
#include "jobs/JobLists.h"
#include "jobs/MainView.h"
#include "jobs/RunState.h"

#include <string>
#include <vector>

namespace vbk {

class Adding {
public:
    // The state is the window's: the Cancel button sets CancelFolderScan.
    Adding(MainView& view, JobLists& lists, const ConversionOptions& options, Preferences& preferences, RunState& state)
        : view_(view), lists_(lists), options_(options), preferences_(preferences), state_(state) {}

    void ProcessAddPDFSelection();
    // The full paths of the picked files; none when cancelled.
    std::vector<std::string> SelectPDF();
    void ProcessFolderSelection();
    void AddFolderContents(const std::string& folder);
    // Files and folders dropped on the window, taken from last to first.
    void ProcessDroppedItems(const std::vector<std::string>& items);
    void ProcessWebPDFSelection();

private:
    // Runs a scan of folder with the window locked; false when it was cancelled.
    bool ScanWithWindowLocked(const std::string& folder);

    MainView& view_;
    JobLists& lists_;
    const ConversionOptions& options_;
    Preferences& preferences_;
    RunState& state_;
};

}  // namespace vbk
