/*
 * Holds the main window's menus, toolbar, accelerators and context menus as tables, and resolves a
 * command id to the routine behind it. A command travels from dispatch() through
 * RoutineForCommand() and the route map to run(), which calls the handler stored by connect(). Ids
 * from different sources may share one routine, so a toolbar button and a menu item can end in the
 * same handler. Option items come from OptionTable() for both the Options menu and the routes,
 * which keeps the two in step.
 */
#include "shell/Commands.h"

#include "core/OptionTable.h"
#include "shell/CommandIds.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vbk::shell {

// There is no default case, so a compiler that warns about switches can point out a new enumerator
// without a name.
const char* RoutineName(Routine routine) {
    switch (routine) {
        case Routine::NewConversion: return "NewConversion";
        case Routine::ProcessAddPDFSelection: return "ProcessAddPDFSelection";
        case Routine::ProcessFolderSelection: return "ProcessFolderSelection";
        case Routine::ProcessWebPDFSelection: return "ProcessWebPDFSelection";
        case Routine::ConvertSelectedDocument: return "ConvertSelectedDocument";
        case Routine::ConvertPDFToText: return "ConvertPDFToText";
        case Routine::ViewSelectedPDFFile: return "ViewSelectedPDFFile";
        case Routine::ViewSelectedTextFile: return "ViewSelectedTextFile";
        case Routine::CloseMainWindow: return "CloseMainWindow";
        case Routine::ChangeOption: return "ChangeOption";
        case Routine::ShowWordWrap: return "frmWordWrap";
        case Routine::ShowPageRange: return "frmPageRange";
        case Routine::ShowPasswordSettings: return "frmPasswordSettings";
        case Routine::ShowHelpFile: return "ShowHelpFile";
        case Routine::GotoWebPageUsingDefaultBrowser: return "GotoWebPageUsingDefaultBrowser";
        case Routine::ShowAbout: return "frmAbout";
        case Routine::RemoveSelectedPDF: return "RemoveSelectedPDF";
        case Routine::ShowSelectedPDFProperties: return "ShowSelectedPDFProperties";
        case Routine::ClearTextFilesList: return "ClearTextFilesList";
        case Routine::ShowSelectedTextProperties: return "ShowSelectedTextProperties";
        case Routine::SelectDestinationFolder: return "SelectDestinationFolder";
        case Routine::DestinationOptionClicked: return "DestinationOptionClicked";
        case Routine::CancelCurrentOperation: return "CancelCurrentOperation";
        case Routine::LoadFileLists: return "LoadFileLists";
        case Routine::SaveFileLists: return "SaveFileLists";
    }
    return "";
}

namespace {

MenuItem Cmd(int id, const char* text, bool isDefault = false) {
    return MenuItem{MenuItem::Command, id, text, {}, isDefault};
}
MenuItem Sep(int id = 0) {
    return MenuItem{MenuItem::Separator, id, "", {}};
}
MenuItem Sub(int id, const char* text, std::vector<MenuItem> items) {
    return MenuItem{MenuItem::Submenu, id, text, std::move(items)};
}

// The window's own commands; the option table's items are added to them.
constexpr std::pair<int, Routine> kWindowRoutes[] = {
    {IDM_NEWCONVERSION, Routine::NewConversion},
    {IDM_ADDPDF, Routine::ProcessAddPDFSelection},
    {IDM_ADDFOLDER, Routine::ProcessFolderSelection},
    {IDM_ADDWEBPDF, Routine::ProcessWebPDFSelection},
    {IDM_CONVERTSELECTED, Routine::ConvertSelectedDocument},
    {IDM_CONVERTALL, Routine::ConvertPDFToText},
    {IDM_VIEWPDF, Routine::ViewSelectedPDFFile},
    {IDM_VIEWTEXTFILE, Routine::ViewSelectedTextFile},
    {IDM_EXIT, Routine::CloseMainWindow},
    {IDM_WORDWRAP, Routine::ShowWordWrap},
    {IDM_PAGERANGE, Routine::ShowPageRange},
    {IDM_PASSWORDSETTINGS, Routine::ShowPasswordSettings},
    {IDM_HELPCONTENTS, Routine::ShowHelpFile},
    {IDM_WEBSITE, Routine::GotoWebPageUsingDefaultBrowser},
    {IDM_ABOUT, Routine::ShowAbout},
    {IDC_TLB_NEWCONVERSION, Routine::NewConversion},
    {IDC_TLB_ADDFILE, Routine::ProcessAddPDFSelection},
    {IDC_TLB_ADDFOLDER, Routine::ProcessFolderSelection},
    {IDC_TLB_CONVERT, Routine::ConvertPDFToText},
    {IDC_TLB_HELP, Routine::ShowHelpFile},
    {IDC_TLB_EXIT, Routine::CloseMainWindow},
    {IDM_CTX_CONVERTSELECTEDPDF, Routine::ConvertSelectedDocument},
    {IDM_CTX_REMOVESELECTEDPDF, Routine::RemoveSelectedPDF},
    {IDM_CTX_VIEWSELECTEDPDF, Routine::ViewSelectedPDFFile},
    {IDM_CTX_PDFPROPERTIES, Routine::ShowSelectedPDFProperties},
    {IDM_CTX_VIEWSELECTEDTEXT, Routine::ViewSelectedTextFile},
    {IDM_CTX_CLEARTEXTFILES, Routine::ClearTextFilesList},
    {IDM_CTX_TEXTPROPERTIES, Routine::ShowSelectedTextProperties},
    {IDC_IBTNADDFILE, Routine::ProcessAddPDFSelection},
    {IDC_IBTNREMOVEFILE, Routine::RemoveSelectedPDF},
    {IDC_IBTNVIEWPDF, Routine::ViewSelectedPDFFile},
    {IDC_IBTNCLEARTEXTFILESLIST, Routine::ClearTextFilesList},
    {IDC_IBTNVIEWTEXTFILE, Routine::ViewSelectedTextFile},
    {IDC_IBTNSELECTDESTFOLDER, Routine::SelectDestinationFolder},
    {IDC_OPTSAMEFOLDERASPDF, Routine::DestinationOptionClicked},
    {IDC_OPTOTHERDESTINATIONFOLDER, Routine::DestinationOptionClicked},
    {IDC_CMDCANCEL, Routine::CancelCurrentOperation},
};
// Ids of the menus that run nothing themselves.
constexpr int kMenuIds[] = {IDM_FILE, IDM_OPTIONS,           IDM_SECURITY,
                            IDM_HELP, IDM_CTX_PDF_SEPARATOR, IDM_CTX_TEXT_SEPARATOR};

// Runs at compile time over the routes and the menu ids. A shared id would not show up as an error
// at run time: RouteTable() would keep the window's routine, while CommandRoutineName() asks the
// option table first and would name the option. New menu or separator ids belong in kMenuIds, or
// this check passes them by.
constexpr bool NoneIsAnOptionCommand() {
    for (const auto& [id, routine] : kWindowRoutes)
        if (menu::IsOptionCommand(id)) return false;
    for (int id : kMenuIds)
        if (menu::IsOptionCommand(id)) return false;
    return true;
}
static_assert(NoneIsAnOptionCommand(), "a window command takes an id the option table has or gives out");

// Filled once, on the first call. The window's routes go in first, and neither the range
// constructor nor emplace() overwrites a key, so of two entries with one id the first stays and
// the later one is dropped silently.
const std::map<int, Routine>& RouteTable() {
    static const std::map<int, Routine> table = [] {
        std::map<int, Routine> routes(std::begin(kWindowRoutes), std::end(kWindowRoutes));
        // An option's items all lead to ChangeOption; its handler can tell them apart by the
        // command id that run() passes on.
        for (const OptionDescriptor& option : OptionTable())
            for (int id : OptionItems(option)) routes.emplace(id, Routine::ChangeOption);
        return routes;
    }();
    return table;
}

// The Options menu: the option table's items in their places, then the dialogs.
std::vector<MenuItem> OptionsMenuItems() {
    // These point into the option table, so OptionTable() has to return something that outlives
    // this function call.
    std::vector<const OptionDescriptor*> shown;
    for (const OptionDescriptor& option : OptionTable())
        if (option.menu.mark != MenuMark::None) shown.push_back(&option);
    // Stable, so options with the same place keep their table order: places 2, 1, 2 for A, B, C
    // give B, A, C.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto* a, const auto* b) { return a->menu.place < b->menu.place; });
    std::vector<MenuItem> items;
    for (const OptionDescriptor* option : shown) {
        const OptionMenu& m = option->menu;
        if (m.separatorBefore) items.push_back(Sep());
        if (m.mark == MenuMark::Switch) {
            items.push_back(Cmd(m.command, m.text));
        } else {
            // choices and choiceTexts run in parallel: text i labels command i, so choiceTexts
            // needs at least as many entries. The option's own command id becomes the id of the
            // submenu.
            std::vector<MenuItem> choices;
            for (std::size_t i = 0; i < m.choices.size(); ++i) choices.push_back(Cmd(m.choices[i], m.choiceTexts[i]));
            items.push_back(Sub(m.command, m.text, std::move(choices)));
        }
    }
    items.push_back(Cmd(IDM_WORDWRAP, "&Word Wrap..."));
    items.push_back(Cmd(IDM_PAGERANGE, "Page &Range..."));
    return items;
}

}  // namespace

// The text after a tab is only a label here; the keys themselves are in Accelerators(), so a
// changed shortcut has to be changed in both. The Options items are computed on the first call and
// then kept.
const std::vector<Menu>& TopMenu() {
    static const std::vector<Menu> menus = {
        {IDM_FILE,
         "&File",
         {Cmd(IDM_NEWCONVERSION, "&New Conversion Job\tCtrl+N"), Cmd(IDM_ADDPDF, "&Add PDF...\tCtrl+A"),
          Cmd(IDM_ADDFOLDER, "Add &Folder...\tCtrl+F"), Cmd(IDM_ADDWEBPDF, "Add &Web-based PDF..."), Sep(),
          Cmd(IDM_CONVERTSELECTED, "Convert &Selected Document"), Cmd(IDM_CONVERTALL, "&Convert All Documents\tCtrl+D"),
          Sep(), Cmd(IDM_VIEWPDF, "View &PDF Document"), Cmd(IDM_VIEWTEXTFILE, "View &Text File"), Sep(),
          Cmd(IDM_EXIT, "E&xit\tCtrl+Q")}},
        {IDM_OPTIONS, "Options", OptionsMenuItems()},
        {IDM_SECURITY, "Security", {Cmd(IDM_PASSWORDSETTINGS, "&Password Settings...")}},
        {IDM_HELP,
         "Help",
         {Cmd(IDM_HELPCONTENTS, "&Contents\tF1"), Cmd(IDM_WEBSITE, "Verbatik on the &Web"), Sep(),
          Cmd(IDM_ABOUT, "&About")}},
    };
    return menus;
}

const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table = {
        {"Ctrl+N", IDM_NEWCONVERSION}, {"Ctrl+A", IDM_ADDPDF}, {"Ctrl+F", IDM_ADDFOLDER},
        {"Ctrl+D", IDM_CONVERTALL},    {"Ctrl+Q", IDM_EXIT},   {"F1", IDM_HELPCONTENTS},
    };
    return table;
}

// The buttons have ids of their own, routed separately in kWindowRoutes; a new button does nothing
// until it has an entry there as well.
const std::vector<ToolbarButton>& ToolbarButtons() {
    static const std::vector<ToolbarButton> buttons = {
        {IDC_TLB_NEWCONVERSION, "New Job", "New Conversion Job", "NEWCONVERSION"},
        {IDC_TLB_ADDFILE, "Add PDF", "Add PDF", "ADDFILE"},
        {IDC_TLB_ADDFOLDER, "Add Folder", "Add Folder", "ADDFOLDER"},
        {IDC_TLB_CONVERT, "Convert", "Convert PDF Documents to Text", "CONVERT"},
        {0, "", "", ""},
        {IDC_TLB_HELP, "Help", "Help", "HELP"},
        {IDC_TLB_EXIT, "Exit", "Exit", "EXIT"},
    };
    return buttons;
}

std::string ToolbarTooltip(int buttonId) {
    for (const auto& b : ToolbarButtons())
        if (b.id != 0 && b.id == buttonId) return b.tooltip;
    return "";
}

// The menu has id 0 and no title, unlike those in TopMenu(). Its default item, View, runs the same
// routine as IDC_IBTNVIEWPDF.
const Menu& PdfListContextMenu() {
    static const Menu menu{0,
                           "",
                           {Cmd(IDM_CTX_CONVERTSELECTEDPDF, "&Convert Selected PDF"),
                            Cmd(IDM_CTX_REMOVESELECTEDPDF, "&Remove Selected PDF"),
                            Cmd(IDM_CTX_VIEWSELECTEDPDF, "&View Selected PDF", true), Sep(IDM_CTX_PDF_SEPARATOR),
                            Cmd(IDM_CTX_PDFPROPERTIES, "&File Properties")}};
    return menu;
}

const Menu& TextListContextMenu() {
    static const Menu menu{0,
                           "",
                           {Cmd(IDM_CTX_VIEWSELECTEDTEXT, "&View Selected Text File", true),
                            Cmd(IDM_CTX_CLEARTEXTFILES, "&Clear Text Files List"), Sep(IDM_CTX_TEXT_SEPARATOR),
                            Cmd(IDM_CTX_TEXTPROPERTIES, "&File Properties")}};
    return menu;
}

// Leaves routine untouched when the id is not found, so a caller has to test the result before
// reading it.
bool RoutineForCommand(int commandId, Routine& routine) {
    const auto& table = RouteTable();
    auto it = table.find(commandId);
    if (it == table.end()) return false;
    routine = it->second;
    return true;
}

// Ascending and free of duplicates, since the ids are the keys of a map.
std::vector<int> AllCommandIds() {
    std::vector<int> ids;
    for (const auto& [id, routine] : RouteTable()) ids.push_back(id);
    return ids;
}

// The option table is asked first because its commands share the one route ChangeOption, which
// would give them all the same name. An unknown id gives an empty string.
std::string CommandRoutineName(int commandId) {
    if (const OptionDescriptor* option = OptionForCommand(commandId)) return option->menu.routine;
    Routine routine;
    return RoutineForCommand(commandId, routine) ? RoutineName(routine) : "";
}

// There is one handler per routine: connecting again replaces the earlier one. The handler has to
// be callable, as run() checks only that an entry exists.
void CommandDispatcher::connect(Routine routine, Handler handler) {
    handlers_[routine] = std::move(handler);
}

// The id goes along to the handler, since one routine can serve several ids; the two destination
// options both run DestinationOptionClicked.
void CommandDispatcher::dispatch(int commandId) const {
    Routine routine;
    if (RoutineForCommand(commandId, routine)) run(routine, commandId);
}

// The handler is called in place from the map, so it must not connect() its own routine again
// while it runs. A direct call without an id hands it 0.
void CommandDispatcher::run(Routine routine, int commandId) const {
    auto it = handlers_.find(routine);
    if (it != handlers_.end()) it->second(commandId);
}

}  // namespace vbk::shell
