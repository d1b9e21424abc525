// The main window's command sources as tables, and the one dispatcher that maps
// a command id to the routine it runs. No widgets here: frmMain builds its menu
// bar, toolbar, accelerators and context menus from these tables.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vbk::shell {

// Every routine a command can run.
enum class Routine {
    NewConversion,
    ProcessAddPDFSelection,
    ProcessFolderSelection,
    ProcessWebPDFSelection,
    ConvertSelectedDocument,
    ConvertPDFToText,
    ViewSelectedPDFFile,
    ViewSelectedTextFile,
    CloseMainWindow,
    ChangeOption,  // every switch and choice of the Options menu, as the option table describes it
    ShowWordWrap,
    ShowPageRange,
    ShowPasswordSettings,
    ShowHelpFile,
    GotoWebPageUsingDefaultBrowser,
    ShowAbout,
    RemoveSelectedPDF,
    ShowSelectedPDFProperties,
    ClearTextFilesList,
    ShowSelectedTextProperties,
    SelectDestinationFolder,
    DestinationOptionClicked,
    CancelCurrentOperation,
    // Reached by start-up and shutdown rather than by a command id.
    LoadFileLists,
    SaveFileLists,
};

const char* RoutineName(Routine routine);
// The name of what commandId runs: an option command's own name, else its routine's.
std::string CommandRoutineName(int commandId);

// One item of a menu: a command, a separator or a submenu.
struct MenuItem {
    enum Kind { Command, Separator, Submenu };
    Kind kind;
    int id;  // 0 for the menu bar's unnumbered separators
    const char* text;
    std::vector<MenuItem> items;  // submenu items
    bool isDefault = false;       // shown bold in a context menu
};

struct Menu {
    int id;
    const char* text;
    std::vector<MenuItem> items;
};

// FRMMAIN_TOPMENU, left to right.
const std::vector<Menu>& TopMenu();

struct Accelerator {
    const char* key;  // in Qt's portable key-sequence text
    int commandId;
};
const std::vector<Accelerator>& Accelerators();

struct ToolbarButton {
    int id;  // 0 for the separator
    const char* text;
    const char* tooltip;
    const char* images;  // IDC_FRMMAIN_TLB_<images>_NORMAL / _DISABLED / _HOT
};
const std::vector<ToolbarButton>& ToolbarButtons();
// The tooltip the window answers for a toolbar button id; "" for an unknown id.
std::string ToolbarTooltip(int buttonId);

const Menu& PdfListContextMenu();
const Menu& TextListContextMenu();

// The routine a command id runs; false for an id no command source sends.
bool RoutineForCommand(int commandId, Routine& routine);
// Every command id of every source (menu bar, toolbar, context menus, controls).
std::vector<int> AllCommandIds();

class CommandDispatcher {
public:
    using Handler = std::function<void(int commandId)>;

    void connect(Routine routine, Handler handler);

    // Runs the routine of the command id and nothing else. Unknown ids, and
    // routines nothing is connected to, do nothing.
    void dispatch(int commandId) const;
    // Runs a routine directly (start-up and shutdown steps).
    void run(Routine routine, int commandId = 0) const;

private:
    std::map<Routine, Handler> handlers_;
};

}  // namespace vbk::shell
