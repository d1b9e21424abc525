#include "shell/Commands.h"

#include "shell/CommandIds.h"

#include <cstdio>
#include <utility>

namespace vbk::shell {

const char* RoutineName(Routine routine) {
    switch (routine) {
        case Routine::NewConversion:
            return "NewConversion";
        case Routine::ProcessAddPDFSelection:
            return "ProcessAddPDFSelection";
        case Routine::ProcessFolderSelection:
            return "ProcessFolderSelection";
        case Routine::ProcessWebPDFSelection:
            return "ProcessWebPDFSelection";
        case Routine::ConvertSelectedDocument:
            return "ConvertSelectedDocument";
        case Routine::ConvertPDFToText:
            return "ConvertPDFToText";
        case Routine::ViewSelectedPDFFile:
            return "ViewSelectedPDFFile";
        case Routine::ViewSelectedTextFile:
            return "ViewSelectedTextFile";
        case Routine::CloseMainWindow:
            return "CloseMainWindow";
        case Routine::ChangeSaveCurrentJobOption:
            return "ChangeSaveCurrentJobOption";
        case Routine::ChangeIncludeSubFoldersOption:
            return "ChangeIncludeSubFoldersOption";
        case Routine::ChangeEOLFormatOption:
            return "ChangeEOLFormatOption";
        case Routine::ChangeOutputEncodingOption:
            return "ChangeOutputEncodingOption";
        case Routine::ChangeSimpleHTMLOption:
            return "ChangeSimpleHTMLOption";
        case Routine::ChangeKeepOriginalLayoutOption:
            return "ChangeKeepOriginalLayoutOption";
        case Routine::ChangeNoPageBreakOption:
            return "ChangeNoPageBreakOption";
        case Routine::ShowWordWrap:
            return "frmWordWrap";
        case Routine::ShowPageRange:
            return "frmPageRange";
        case Routine::ShowPasswordSettings:
            return "frmPasswordSettings";
        case Routine::ShowHelpFile:
            return "ShowHelpFile";
        case Routine::GotoWebPageUsingDefaultBrowser:
            return "GotoWebPageUsingDefaultBrowser";
        case Routine::ShowAbout:
            return "frmAbout";
        case Routine::RemoveSelectedPDF:
            return "RemoveSelectedPDF";
        case Routine::ShowSelectedPDFProperties:
            return "ShowSelectedPDFProperties";
        case Routine::ClearTextFilesList:
            return "ClearTextFilesList";
        case Routine::ShowSelectedTextProperties:
            return "ShowSelectedTextProperties";
        case Routine::SelectDestinationFolder:
            return "SelectDestinationFolder";
        case Routine::DestinationOptionClicked:
            return "DestinationOptionClicked";
        case Routine::CancelCurrentOperation:
            return "CancelCurrentOperation";
        case Routine::LoadFileLists:
            return "LoadFileLists";
        case Routine::SaveFileLists:
            return "SaveFileLists";
        case Routine::ProcessDroppedItems:
            return "ProcessDroppedItems";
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

const std::map<int, Routine>& RouteTable() {
    static const std::map<int, Routine> table = {
        {IDM_NEWCONVERSION, Routine::NewConversion},
        {IDM_ADDPDF, Routine::ProcessAddPDFSelection},
        {IDM_ADDFOLDER, Routine::ProcessFolderSelection},
        {IDM_ADDWEBPDF, Routine::ProcessWebPDFSelection},
        {IDM_CONVERTSELECTED, Routine::ConvertSelectedDocument},
        {IDM_CONVERTALL, Routine::ConvertPDFToText},
        {IDM_VIEWPDF, Routine::ViewSelectedPDFFile},
        {IDM_VIEWTEXTFILE, Routine::ViewSelectedTextFile},
        {IDM_EXIT, Routine::CloseMainWindow},
        {IDM_SAVECURRENTJOB, Routine::ChangeSaveCurrentJobOption},
        {IDM_INCLUDESUBFOLDERS, Routine::ChangeIncludeSubFoldersOption},
        {IDM_EOL_DOS, Routine::ChangeEOLFormatOption},
        {IDM_EOL_UNIX, Routine::ChangeEOLFormatOption},
        {IDM_EOL_MAC, Routine::ChangeEOLFormatOption},
        {IDM_ENC_LATIN1, Routine::ChangeOutputEncodingOption},
        {IDM_ENC_ASCII7, Routine::ChangeOutputEncodingOption},
        {IDM_ENC_UTF8, Routine::ChangeOutputEncodingOption},
        {IDM_SIMPLEHTML, Routine::ChangeSimpleHTMLOption},
        {IDM_KEEPLAYOUT, Routine::ChangeKeepOriginalLayoutOption},
        {IDM_NOPAGEBREAKS, Routine::ChangeNoPageBreakOption},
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
    return table;
}

}  // namespace

const std::vector<Menu>& TopMenu() {
    static const std::vector<Menu> menus = {
        {IDM_FILE,
         "&File",
         {Cmd(IDM_NEWCONVERSION, "&New Conversion Job\tCtrl+N"), Cmd(IDM_ADDPDF, "&Add PDF...\tCtrl+A"),
          Cmd(IDM_ADDFOLDER, "Add &Folder...\tCtrl+F"), Cmd(IDM_ADDWEBPDF, "Add &Web-based PDF..."), Sep(),
          Cmd(IDM_CONVERTSELECTED, "Convert &Selected Document"), Cmd(IDM_CONVERTALL, "&Convert All Documents\tCtrl+D"),
          Sep(), Cmd(IDM_VIEWPDF, "View &PDF Document"), Cmd(IDM_VIEWTEXTFILE, "View &Text File"), Sep(),
          Cmd(IDM_EXIT, "E&xit\tCtrl+Q")}},
        {IDM_OPTIONS,
         "Options",
         {Cmd(IDM_SAVECURRENTJOB, "&Save Current Job on Exit"), Cmd(IDM_INCLUDESUBFOLDERS, "&Include Subfolders"),
          Sep(),
          Sub(IDM_EOLFORMATS, "End of Line Formats",
              {Cmd(IDM_EOL_DOS, "DOS/Windows"), Cmd(IDM_EOL_UNIX, "Unix"), Cmd(IDM_EOL_MAC, "Mac")}),
          Sub(IDM_OUTPUTENCODINGS, "Output Encodings",
              {Cmd(IDM_ENC_LATIN1, "Latin1"), Cmd(IDM_ENC_ASCII7, "ASCII7"), Cmd(IDM_ENC_UTF8, "UTF-8")}),
          Cmd(IDM_SIMPLEHTML, "Produce Simple &HTML"), Cmd(IDM_KEEPLAYOUT, "Keep &Original Layout"),
          Cmd(IDM_NOPAGEBREAKS, "No Page &Breaks"), Cmd(IDM_WORDWRAP, "&Word Wrap..."),
          Cmd(IDM_PAGERANGE, "Page &Range...")}},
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

bool RoutineForCommand(int commandId, Routine& routine) {
    const auto& table = RouteTable();
    auto it = table.find(commandId);
    if (it == table.end()) return false;
    routine = it->second;
    return true;
}

std::vector<int> AllCommandIds() {
    std::vector<int> ids;
    for (const auto& [id, routine] : RouteTable()) ids.push_back(id);
    return ids;
}

void RoutineNotYetConnected(Routine routine, int commandId) {
    std::fprintf(stderr, "verbatik: command %d: %s is not connected yet\n", commandId, RoutineName(routine));
}

void CommandDispatcher::connect(Routine routine, Handler handler) {
    handlers_[routine] = std::move(handler);
}

bool CommandDispatcher::isConnected(Routine routine) const {
    return handlers_.count(routine) != 0;
}

void CommandDispatcher::dispatch(int commandId) const {
    Routine routine;
    if (RoutineForCommand(commandId, routine)) run(routine, commandId);
}

void CommandDispatcher::run(Routine routine, int commandId) const {
    auto it = handlers_.find(routine);
    if (it != handlers_.end()) {
        it->second(commandId);
    } else if (notConnected_) {
        notConnected_(routine, commandId);
    }
}

}  // namespace vbk::shell
