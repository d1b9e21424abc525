/*
 * Enables and disables the main window's menus, buttons and destination controls around a folder
 * scan or a conversion. Each Pre routine is paired with a Post routine that gives back what it
 * locked, so a job that runs one has to reach the other or the window stays locked. Three helpers
 * hold the parts both jobs share, and the bodies run through Trap() with the routine's name.
 */
#include "shell/ControlStates.h"

#include "jobs/Errors.h"
#include "shell/CommandIds.h"

namespace vbk::shell {

namespace {

// IDC_TLB_HELP is left out, so Help is not locked during a job.
constexpr int kLockedButtons[] = {IDC_TLB_NEWCONVERSION, IDC_TLB_ADDFILE, IDC_TLB_ADDFOLDER, IDC_TLB_CONVERT,
                                  IDC_TLB_EXIT};

// The Help menu is never touched. A folder scan passes false for includeSecurity and leaves the
// Security menu as it is.
void SetMenus(MainView& window, bool enabled, bool includeSecurity) {
    window.setMenuEnabled(IDM_FILE, enabled);
    window.setMenuEnabled(IDM_OPTIONS, enabled);
    if (includeSecurity) window.setMenuEnabled(IDM_SECURITY, enabled);
    window.redrawMenuBar();
}

void SetToolbar(MainView& window, bool enabled) {
    for (int id : kLockedButtons) {
        if (enabled)
            window.enableToolbarButton(IDC_FRMMAIN_TOOLBAR, id);
        else
            window.disableToolbarButton(IDC_FRMMAIN_TOOLBAR, id);
    }
}

// Cancel is the opposite of the others: it is on while a job runs and off when idle.
void SetJobButtonsAndCancel(MainView& window, bool idle) {
    window.setControlEnabled(IDC_IBTNADDFILE, idle);
    window.setControlEnabled(IDC_IBTNREMOVEFILE, idle);
    window.setControlEnabled(IDC_IBTNCLEARTEXTFILESLIST, idle);
    window.setControlEnabled(IDC_CMDCANCEL, !idle);
}

}  // namespace

void SetControlsPreFolderEnum(MainView& window) {
    Trap(window, "Main - SetControlsPreFolderEnum()", [&] {
        SetMenus(window, false, false);
        SetToolbar(window, false);
        SetJobButtonsAndCancel(window, false);
    });
}

void SetControlsPostFolderEnum(MainView& window) {
    Trap(window, "Main - SetControlsPostFolderEnum()", [&] {
        SetMenus(window, true, false);
        SetToolbar(window, true);
        SetJobButtonsAndCancel(window, true);
    });
}

void SetControlsPreConversion(MainView& window) {
    Trap(window, "Main - SetControlsPreConversion()", [&] {
        SetMenus(window, false, true);
        SetToolbar(window, false);
        window.setControlEnabled(IDC_OPTSAMEFOLDERASPDF, false);
        window.setControlEnabled(IDC_OPTOTHERDESTINATIONFOLDER, false);
        window.setControlEnabled(IDC_TXTOTHERDESTINATIONFOLDER, false);
        window.setControlEnabled(IDC_IBTNSELECTDESTFOLDER, false);
        SetJobButtonsAndCancel(window, false);
    });
}

void SetControlsPostConversion(MainView& window) {
    Trap(window, "Main - SetControlsPostConversion()", [&] {
        SetMenus(window, true, true);
        SetToolbar(window, true);
        window.setControlEnabled(IDC_OPTSAMEFOLDERASPDF, true);
        window.setControlEnabled(IDC_OPTOTHERDESTINATIONFOLDER, true);
        // With "Same Folder as PDF" the box and its button stay off.
        if (window.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER)) {
            // SetControlsPreConversion() switched the box and its button off, so they need
            // enabling only when the other folder is selected.
            window.setControlEnabled(IDC_TXTOTHERDESTINATIONFOLDER, true);
            window.setControlEnabled(IDC_IBTNSELECTDESTFOLDER, true);
        }
        SetJobButtonsAndCancel(window, true);
        // Position 0 lies below the bar's range, so it shows empty.
        window.setProgressPosition(0);
        window.setStatusText(kConversionCompleteStatus);
    });
}

}  // namespace vbk::shell
