/*
 * Hands a list entry, a web address or the manual to the desktop and falls back step by step when
 * the desktop declines. The selection commands take their entry from lists_, which has already
 * warned the user when nothing is selected. Bodies run under Trap, so a failure ends in an error
 * box; ShowFileProperties has no trap and relies on its caller's.
 */
#include "jobs/DesktopRoutines.h"

#include "jobs/Errors.h"
#include "jobs/FileServices.h"

namespace vbk {

void DesktopRoutines::OpenFileUsingDefaultApp(const std::string& path) {
    Trap(view_, "Main - OpenFileUsingDefaultApp()", [&] {
        // The chooser opens when the first call returns false; a throw skips it, because Trap ends
        // the body.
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
        // OpenFileUsingDefaultApp traps for itself, so a failure while opening is reported under
        // its location and not this one.
        if (const auto entry = lists_.SelectedEntry(JobList::Pdf, "View PDF")) OpenFileUsingDefaultApp(*entry);
    });
}

void DesktopRoutines::ViewSelectedTextFile() {
    Trap(view_, "Main - ViewSelectedTextFile()", [&] {
        if (const auto entry = lists_.SelectedEntry(JobList::TextFiles, "View Text File"))
            OpenFileUsingDefaultApp(*entry);
    });
}

void DesktopRoutines::ShowSelectedPDFProperties() {
    Trap(view_, "Main - ShowSelectedPDFProperties()", [&] {
        if (const auto entry = lists_.SelectedEntry(JobList::Pdf, "Show PDF Properties")) ShowFileProperties(*entry);
    });
}

void DesktopRoutines::ShowSelectedTextProperties() {
    Trap(view_, "Main - ShowSelectedTextProperties()", [&] {
        if (const auto entry = lists_.SelectedEntry(JobList::TextFiles, "Show Text File Properties"))
            ShowFileProperties(*entry);
    });
}

void DesktopRoutines::ShowFileProperties(const std::string& path) {
    // The dialog is tried when the file manager returns false, and the message appears when both
    // do.
    if (desktop_.showPropertiesInFileManager(path) || desktop_.showPropertiesDialog(path)) return;
    view_.showMessage("Unable to display properties", "", MessageIcon::Error);
}

void DesktopRoutines::ShowHelpFile(const std::string& programFolder) {
    const std::string manual = HelpFilePath(programFolder);
    // Stays false when showManual returns false and also when it throws, so the fallback runs
    // after an error box too.
    bool shown = false;
    Trap(view_, "Main - OpenFileUsingDefaultApp()", [&] { shown = desktop_.showManual(manual); });
    // A manual that is gone goes the way of any file nothing can open.
    if (!shown) OpenFileUsingDefaultApp(manual);
}

}  // namespace vbk
