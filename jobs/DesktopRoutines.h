// View, Properties and Help: the job's documents and texts handed to the
// desktop's applications and file manager, and the product's manual and home page.
#pragma once

#include "jobs/Desktop.h"
#include "jobs/JobLists.h"
#include "jobs/MainView.h"

#include <string>

namespace vbk {

class DesktopRoutines {
public:
    DesktopRoutines(MainView& view, DesktopServices& desktop, const JobLists& lists)
        : view_(view), desktop_(desktop), lists_(lists) {}

    void OpenFileUsingDefaultApp(const std::string& path);
    void GotoWebPageUsingDefaultBrowser(const std::string& address);
    void ViewSelectedPDFFile();
    void ViewSelectedTextFile();
    void ShowSelectedPDFProperties();
    void ShowSelectedTextProperties();
    void ShowFileProperties(const std::string& path);
    void ShowHelpFile(const std::string& programFolder);

private:
    MainView& view_;
    DesktopServices& desktop_;
    const JobLists& lists_;
};

}  // namespace vbk
