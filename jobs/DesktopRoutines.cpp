#include "jobs/DesktopRoutines.h"

#include "jobs/Errors.h"
#include "jobs/FileServices.h"

namespace vbk {

void DesktopRoutines::OpenFileUsingDefaultApp(const std::string& path) {
    Trap(view_, "Main - OpenFileUsingDefaultApp()", [&] {
        if (!desktop_.openWithDefaultApplication(path)) desktop_.chooseApplicationAndOpen(path);
    });
}

void DesktopRoutines::GotoWebPageUsingDefaultBrowser(const std::string& address) {
    Trap(view_, "Main - GotoWebPageUsingDefaultBrowser()", [&] {
        if (!desktop_.openWithDefaultApplication(address))
            view_.showMessage("Unable to navigate to the web page.  Make sure that you are connected to the Internet.",
                              "Verbatik", MessageIcon::Warning);
    });
}

void DesktopRoutines::ViewSelectedPDFFile() {
    Trap(view_, "Main - ViewSelectedPDFFile()", [&] {
        const int selected = view_.selectedListItem(JobList::Pdf);
        if (selected < 0) {
            view_.showMessage("No PDF document has been selected", "View PDF", MessageIcon::Warning);
            return;
        }
        OpenFileUsingDefaultApp(lists_.JobDocuments()[static_cast<std::size_t>(selected)]);
    });
}

void DesktopRoutines::ViewSelectedTextFile() {
    Trap(view_, "Main - ViewSelectedTextFile()", [&] {
        const int selected = view_.selectedListItem(JobList::TextFiles);
        if (selected < 0) {
            view_.showMessage("No text file has been selected", "View Text File", MessageIcon::Warning);
            return;
        }
        OpenFileUsingDefaultApp(lists_.TextFiles()[static_cast<std::size_t>(selected)]);
    });
}

void DesktopRoutines::ShowSelectedPDFProperties() {
    Trap(view_, "Main - ShowSelectedPDFProperties()", [&] {
        const int selected = view_.selectedListItem(JobList::Pdf);
        if (selected < 0) {
            view_.showMessage("No PDF document has been selected", "Show PDF Properties", MessageIcon::Warning);
            return;
        }
        ShowFileProperties(lists_.JobDocuments()[static_cast<std::size_t>(selected)]);
    });
}

void DesktopRoutines::ShowSelectedTextProperties() {
    Trap(view_, "Main - ShowSelectedTextProperties()", [&] {
        const int selected = view_.selectedListItem(JobList::TextFiles);
        if (selected < 0) {
            view_.showMessage("No text file has been selected", "Show Text File Properties", MessageIcon::Warning);
            return;
        }
        ShowFileProperties(lists_.TextFiles()[static_cast<std::size_t>(selected)]);
    });
}

void DesktopRoutines::ShowFileProperties(const std::string& path) {
    if (desktop_.showPropertiesInFileManager(path) || desktop_.showPropertiesDialog(path)) return;
    view_.showMessage("Unable to display properties", "", MessageIcon::Error);
}

void DesktopRoutines::ShowHelpFile(const std::string& programFolder) {
    OpenFileUsingDefaultApp(HelpFilePath(programFolder));
}

}  // namespace vbk
