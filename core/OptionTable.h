// Every conversion option and preference, described once: its key in the
// settings file, the component property it feeds, and its item in the
// window's Options menu and the flag vbkbatch takes for it. Reading and writing
// the settings, the component call sequence, the console's reading, the Options
// menu (items, check marks, switch commands) and vbkbatch's conversion flags
// (parser, overrides, --help) are all derived from this table; an option that
// needs no dialog of its own is one row of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vbk {

struct ConversionOptions {
    std::int32_t EOL = 0;
    std::int32_t OutputEncoding = 0;
    std::int32_t FirstPage = 0;
    std::int32_t LastPage = 0;
    std::int16_t KeepOriginalLayout = 0;
    std::int16_t NoPageBreaks = 0;
    std::int16_t ProduceSimpleHTML = 0;
    std::int32_t MaxLineLength = 0;
    std::string MasterUserPassword;
    std::string MasterOwnerPassword;
    std::int16_t DestinationFolderSameAsPDF = 0;
    std::string DestinationFolderPath;
    std::int32_t IncludeSubFolders = 0;
    std::int32_t PromptForPasswords = 0;
    std::int32_t SaveCurrentJobOnExit = 0;

    bool operator==(const ConversionOptions&) const = default;
};

// The windowed program's own settings, kept beside the options.
struct Preferences {
    std::int32_t WindowWidth = 0;
    std::int32_t WindowHeight = 0;
    std::string CurrentFolder;

    bool operator==(const Preferences&) const = default;
};

enum class SettingKind { Number16, Number32, Text, Password };

// How an option shows in the Options menu.
enum class MenuMark {
    None,        // not in the menu (or behind a dialog of its own)
    Switch,      // one item, checked while the value is not 0; choosing it turns 1 off and anything else on
    OneOfThree,  // a submenu of three items for the values 0, 1 and 2; the stored text decides the mark
};

struct OptionMenu {
    MenuMark mark = MenuMark::None;
    int command = 0;  // the item (Switch) or the submenu (OneOfThree)
    const char* text = nullptr;
    std::array<int, 3> choices{};  // OneOfThree: the items of the values 0, 1, 2
    std::array<const char*, 3> choiceTexts{};
    const char* routine = nullptr;  // the command's name in error boxes and logs
    int place = 0;                  // order among the option items of the menu
    bool separatorBefore = false;
};

// How vbkbatch takes an option on its command line.
enum class FlagKind {
    None,    // not a flag of vbkbatch
    Switch,  // --NAME sets `given`, --no-NAME the other of 0 and 1
    Choice,  // --NAME=WORD, one of words in any letter case
    Count,   // --NAME=N, a whole number from 0 up to the field's largest
    Range,   // --NAME=A-B (also A-, -B, N): this option takes A, the option keyed rangeEnd takes B
};

struct FlagWord {
    const char* word;
    int value;
};

struct OptionFlag {
    FlagKind kind = FlagKind::None;
    const char* name = nullptr;      // the long flag without its "--"
    const char* value = nullptr;     // the value's name in --help ("ENC"); null for a switch
    const char* help = nullptr;      // what --help says of it
    const char* wants = nullptr;     // a wrong value is told "--NAME wants <wants>"
    int place = 0;                   // order among the conversion flags of --help
    int given = 1;                   // Switch: what --NAME sets
    std::vector<FlagWord> words;     // Choice
    const char* rangeEnd = nullptr;  // Range
};

// One option. Exactly one of the field pointers is set. section is null for an
// option the settings file does not hold (the page range: set per run).
struct OptionDescriptor {
    const char* section = nullptr;
    const char* key = nullptr;
    const char* defaultText = "";
    SettingKind kind = SettingKind::Number32;
    bool readByConsole = false;
    std::int16_t ConversionOptions::*number16 = nullptr;
    std::int32_t ConversionOptions::*number32 = nullptr;
    std::string ConversionOptions::*text = nullptr;
    std::int32_t Preferences::*prefNumber = nullptr;
    std::string Preferences::*prefText = nullptr;
    const char* property = nullptr;  // the component property it is put into before CONVERT; null for none
    OptionMenu menu;
    OptionFlag flag;

    bool stored() const { return section != nullptr; }
};

// Every option, in the order the settings file is written (the console reads
// its keys in that order too) and the component's properties are put.
const std::vector<OptionDescriptor>& OptionTable();
// The rows the settings file holds, in the same order.
const std::vector<OptionDescriptor>& SettingsTable();
// Throws std::logic_error for a key the settings file does not have (a programming error).
const OptionDescriptor& FindSettingKey(const std::string& key);
// Any row of the table, the page range's too; throws std::logic_error for an unknown key.
const OptionDescriptor& FindOptionKey(const std::string& key);
// The rows vbkbatch has a flag for, in the order of its --help.
const std::vector<const OptionDescriptor*>& FlagOptions();
// The rows with each menu item that names no id (0) given the next id of the
// added options' block, in order; throws std::logic_error when the block is used up.
std::vector<OptionDescriptor> GiveOutOptionCommands(std::vector<OptionDescriptor> rows);
// The Options-menu items that change the option (none for one outside the menu;
// a submenu's own id is not among them).
std::vector<int> OptionItems(const OptionDescriptor& option);
// The option whose Options-menu item commandId is; null for any other command.
const OptionDescriptor* OptionForCommand(int commandId);

// The option's number (0 for a text option), and setting it, cut to the field's width.
std::int64_t NumberOf(const OptionDescriptor& option, const ConversionOptions& options);
void SetNumber(const OptionDescriptor& option, ConversionOptions& options, std::int64_t value);

}  // namespace vbk
