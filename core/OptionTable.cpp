#include "core/OptionTable.h"

#include "core/ComponentMembers.h"
#include "core/OptionCommands.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vbk {

namespace {

using O = ConversionOptions;
using P = Preferences;

// A row as the table writes it: the key and its field first, the rest chained.
struct Row : OptionDescriptor {
    // The type of the member pointer picks the constructor, so kind and field pointer cannot
    // disagree. Row adds no data members, so copying it into the vector as an OptionDescriptor
    // loses nothing.
    Row(const char* k, const char* def, std::int16_t O::*field) : Row(k, def, SettingKind::Number16) {
        number16 = field;
    }
    Row(const char* k, const char* def, std::int32_t O::*field) : Row(k, def, SettingKind::Number32) {
        number32 = field;
    }
    // A password sets the same text pointer as plain text; only kind tells them apart.
    Row(const char* k, const char* def, std::string O::*field, SettingKind textKind = SettingKind::Text)
        : Row(k, def, textKind) {
        text = field;
        readByConsole = true;  // every text option is the console's too
    }
    // The conversion-option pointers stay null here, so NumberOf gives 0 for such a row and
    // SetNumber leaves the options alone.
    Row(const char* k, const char* def, std::int32_t P::*field) : Row(k, def, SettingKind::Number32) {
        section = "Preferences";
        prefNumber = field;
    }
    Row(const char* k, const char* def, std::string P::*field) : Row(k, def, SettingKind::Text) {
        section = "Preferences";
        prefText = field;
    }

    Row& console() {
        readByConsole = true;
        return *this;
    }
    // Set for each run, never stored.
    Row& perRun() {
        section = nullptr;
        return *this;
    }
    Row& feeds(const char* member) {
        property = member;
        return *this;
    }
    Row& switchItem(int place, int command, const char* itemText, const char* routineName) {
        menu = OptionMenu{MenuMark::Switch, command, itemText, {}, {}, routineName, place};
        return *this;
    }
    // An item whose id the table gives out.
    Row& switchItem(int place, const char* itemText, const char* routineName) {
        return switchItem(place, 0, itemText, routineName);
    }
    Row& oneOfThree(int place, int submenu, const char* submenuText, std::array<int, 3> items,
                    std::array<const char*, 3> itemTexts, const char* routineName) {
        menu = OptionMenu{MenuMark::OneOfThree, submenu, submenuText, items, itemTexts, routineName, place};
        return *this;
    }
    Row& separatorBefore() {
        menu.separatorBefore = true;
        return *this;
    }
    // vbkbatch: --NAME sets given, --no-NAME the other of 0 and 1.
    Row& switchFlag(int place, const char* name, const char* help, int given = 1) {
        flag.given = given;
        return flagged(FlagKind::Switch, place, name, nullptr, help, nullptr);
    }
    // vbkbatch: --NAME=VALUE, one of words; help lists them, and a wrong word is told the same.
    Row& choiceFlag(int place, const char* name, const char* value, std::vector<FlagWord> words, const char* help) {
        flag.words = std::move(words);
        return flagged(FlagKind::Choice, place, name, value, help, help);
    }
    Row& countFlag(int place, const char* name, const char* value, const char* help, const char* wants) {
        return flagged(FlagKind::Count, place, name, value, help, wants);
    }
    Row& rangeFlag(int place, const char* name, const char* value, const char* endKey, const char* help,
                   const char* wants) {
        flag.rangeEnd = endKey;
        return flagged(FlagKind::Range, place, name, value, help, wants);
    }

private:
    Row& flagged(FlagKind flagKind, int place, const char* name, const char* value, const char* help,
                 const char* wants) {
        flag.kind = flagKind;
        flag.place = place;
        flag.name = name;
        flag.value = value;
        flag.help = help;
        flag.wants = wants;
        return *this;
    }

    Row(const char* k, const char* def, SettingKind settingKind) {
        // The Preferences constructors overwrite this section after delegating here.
        section = "Options";
        key = k;
        defaultText = def;
        kind = settingKind;
    }
};

}  // namespace

// A new row names no id, so it needs none and cannot take one the window uses.
std::vector<OptionDescriptor> GiveOutOptionCommands(std::vector<OptionDescriptor> rows) {
    int next = menu::kAddedOptionCommandFirst;
    auto take = [&next] {
        if (next > menu::kAddedOptionCommandLast) throw std::logic_error("no command id left for an option item");
        return next++;
    };
    for (OptionDescriptor& row : rows) {
        OptionMenu& m = row.menu;
        if (m.mark == MenuMark::None || m.command != 0) continue;
        m.command = take();
        if (m.mark == MenuMark::OneOfThree)
            for (int& item : m.choices) item = take();
    }
    return rows;
}

const std::vector<OptionDescriptor>& OptionTable() {
    using namespace menu;
    static const std::vector<OptionDescriptor> table = GiveOutOptionCommands({
        Row("WindowWidth", "473", &P::WindowWidth),
        Row("WindowHeight", "486", &P::WindowHeight),
        Row("CurrentFolder", "", &P::CurrentFolder),
        Row("SaveCurrentJobOnExit", "1", &O::SaveCurrentJobOnExit)
            .switchItem(10, IDM_SAVECURRENTJOB, "&Save Current Job on Exit", "ChangeSaveCurrentJobOption"),
        Row("IncludeSubFolders", "1", &O::IncludeSubFolders)
            .console()
            .switchItem(20, IDM_INCLUDESUBFOLDERS, "&Include Subfolders", "ChangeIncludeSubFoldersOption"),
        Row("PromptForPasswords", "1", &O::PromptForPasswords),
        Row("MasterOwnerPassword", "", &O::MasterOwnerPassword, SettingKind::Password),
        Row("MasterUserPassword", "", &O::MasterUserPassword, SettingKind::Password),
        Row("EOL", "1", &O::EOL)
            .console()
            .feeds(member::kEol)
            .oneOfThree(30, IDM_EOLFORMATS, "End of Line Formats", {IDM_EOL_DOS, IDM_EOL_UNIX, IDM_EOL_MAC},
                        {"DOS/Windows", "Unix", "Mac"}, "ChangeEOLFormatOption")
            .separatorBefore()
            .choiceFlag(30, "eol", "EOL", {{"crlf", 0}, {"lf", 1}, {"cr", 2}}, "crlf, lf or cr"),
        Row("OutputEncoding", "2", &O::OutputEncoding)
            .console()
            .feeds(member::kOutputEncoding)
            .oneOfThree(40, IDM_OUTPUTENCODINGS, "Output Encodings", {IDM_ENC_LATIN1, IDM_ENC_ASCII7, IDM_ENC_UTF8},
                        {"Latin1", "ASCII7", "UTF-8"}, "ChangeOutputEncodingOption")
            .choiceFlag(20, "encoding", "ENC", {{"utf-8", 2}, {"utf8", 2}, {"latin1", 0}, {"latin-1", 0}, {"ascii", 1}},
                        "utf-8, latin1 or ascii"),
        Row("FirstPage", "0", &O::FirstPage)
            .perRun()
            .feeds(member::kFirstPage)
            .rangeFlag(70, "pages", "A-B", "LastPage", "convert pages A to B only (also A-, -B or N)",
                       "A-B, A-, -B or N, pages counted from 1"),
        Row("LastPage", "0", &O::LastPage).perRun().feeds(member::kLastPage),
        Row("KeepOriginalLayout", "1", &O::KeepOriginalLayout)
            .console()
            .feeds(member::kKeepOriginalLayout)
            .switchItem(60, IDM_KEEPLAYOUT, "Keep &Original Layout", "ChangeKeepOriginalLayoutOption")
            .switchFlag(10, "layout", "keep the original layout, or write the text in reading order"),
        Row("NoPageBreaks", "1", &O::NoPageBreaks)
            .console()
            .feeds(member::kNoPageBreaks)
            .switchItem(70, IDM_NOPAGEBREAKS, "No Page &Breaks", "ChangeNoPageBreakOption")
            .switchFlag(40, "page-breaks", "end every page with a form feed, or not", 0),
        Row("ProduceSimpleHTML", "0", &O::ProduceSimpleHTML)
            .console()
            .feeds(member::kProduceSimpleHtml)
            .switchItem(50, IDM_SIMPLEHTML, "Produce Simple &HTML", "ChangeSimpleHTMLOption")
            .switchFlag(50, "html", "write simple HTML (.html), or plain text (.txt)"),
        Row("MaxLineLength", "0", &O::MaxLineLength)
            .console()
            .feeds(member::kMaxLineLength)
            .countFlag(60, "wrap", "N", "wrap lines at N characters (0 = no wrapping)",
                       "a whole number of characters (0 = no wrapping)"),
        Row("DestinationFolderPath", "", &O::DestinationFolderPath),
        Row("DestinationFolderSameAsPDF", "1", &O::DestinationFolderSameAsPDF).console(),
    });
    return table;
}

const std::vector<OptionDescriptor>& SettingsTable() {
    // The lambda runs once, on the first call, and leaves out FirstPage and LastPage, the rows
    // marked perRun.
    static const std::vector<OptionDescriptor> stored = [] {
        std::vector<OptionDescriptor> rows;
        for (const OptionDescriptor& row : OptionTable())
            if (row.stored()) rows.push_back(row);
        return rows;
    }();
    return stored;
}

const OptionDescriptor& FindSettingKey(const std::string& key) {
    for (const OptionDescriptor& row : SettingsTable())
        if (key == row.key) return row;
    throw std::logic_error("unknown setting " + key);
}

const OptionDescriptor& FindOptionKey(const std::string& key) {
    for (const OptionDescriptor& row : OptionTable())
        if (key == row.key) return row;
    throw std::logic_error("unknown option " + key);
}

const std::vector<const OptionDescriptor*>& FlagOptions() {
    static const std::vector<const OptionDescriptor*> flags = [] {
        std::vector<const OptionDescriptor*> rows;
        for (const OptionDescriptor& row : OptionTable())
            if (row.flag.kind != FlagKind::None) rows.push_back(&row);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto* a, const auto* b) { return a->flag.place < b->flag.place; });
        return rows;
    }();
    return flags;
}

std::vector<int> OptionItems(const OptionDescriptor& option) {
    switch (option.menu.mark) {
        case MenuMark::Switch: return {option.menu.command};
        case MenuMark::OneOfThree: return {option.menu.choices.begin(), option.menu.choices.end()};
        case MenuMark::None: break;
    }
    return {};
}

const OptionDescriptor* OptionForCommand(int commandId) {
    // The first row with the id wins, so an id must belong to one row only. Rows without a menu
    // item yield an empty list and cannot match.
    for (const OptionDescriptor& row : OptionTable())
        for (int item : OptionItems(row))
            if (item == commandId) return &row;
    return nullptr;
}

std::int64_t NumberOf(const OptionDescriptor& option, const ConversionOptions& options) {
    if (option.number16) return options.*option.number16;
    if (option.number32) return options.*option.number32;
    // Reached for text rows and for Preferences rows alike; the result does not differ from a
    // numeric option whose value is 0.
    return 0;
}

void SetNumber(const OptionDescriptor& option, ConversionOptions& options, std::int64_t value) {
    // The cast keeps the low bits: 65537 becomes 1 and 32768 becomes -32768 in a 16-bit field. A
    // row with neither pointer changes nothing.
    if (option.number16) options.*option.number16 = static_cast<std::int16_t>(value);
    if (option.number32) options.*option.number32 = static_cast<std::int32_t>(value);
}

}  // namespace vbk
