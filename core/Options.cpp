#include "core/Options.h"

#include "core/Paths.h"
#include "core/Profile.h"
#include "core/Protect.h"

#include <stdexcept>

namespace vbk {

namespace {

constexpr const char* kPreferences = "Preferences";
constexpr const char* kOptions = "Options";

// Where each key lives in memory; exactly one of the pointers is set.
struct Field {
    std::int16_t ConversionOptions::*number16 = nullptr;
    std::int32_t ConversionOptions::*number32 = nullptr;
    std::string ConversionOptions::*text = nullptr;
    std::int32_t Preferences::*prefNumber = nullptr;
    std::string Preferences::*prefText = nullptr;
};

Field FieldOf(const std::string& key) {
    using O = ConversionOptions;
    using P = Preferences;
    if (key == "WindowWidth") return {.prefNumber = &P::WindowWidth};
    if (key == "WindowHeight") return {.prefNumber = &P::WindowHeight};
    if (key == "CurrentFolder") return {.prefText = &P::CurrentFolder};
    if (key == "SaveCurrentJobOnExit") return {.number32 = &O::SaveCurrentJobOnExit};
    if (key == "IncludeSubFolders") return {.number32 = &O::IncludeSubFolders};
    if (key == "PromptForPasswords") return {.number32 = &O::PromptForPasswords};
    if (key == "MasterOwnerPassword") return {.text = &O::MasterOwnerPassword};
    if (key == "MasterUserPassword") return {.text = &O::MasterUserPassword};
    if (key == "EOL") return {.number32 = &O::EOL};
    if (key == "OutputEncoding") return {.number32 = &O::OutputEncoding};
    if (key == "KeepOriginalLayout") return {.number16 = &O::KeepOriginalLayout};
    if (key == "NoPageBreaks") return {.number16 = &O::NoPageBreaks};
    if (key == "ProduceSimpleHTML") return {.number16 = &O::ProduceSimpleHTML};
    if (key == "MaxLineLength") return {.number32 = &O::MaxLineLength};
    if (key == "DestinationFolderPath") return {.text = &O::DestinationFolderPath};
    if (key == "DestinationFolderSameAsPDF") return {.number16 = &O::DestinationFolderSameAsPDF};
    throw std::logic_error("no field for setting " + key);
}

std::string ValueText(const SettingKey& key, const ConversionOptions& options, const Preferences& prefs) {
    const Field f = FieldOf(key.key);
    if (f.number16) return FormatProfileNumber(options.*f.number16);
    if (f.number32) return FormatProfileNumber(options.*f.number32);
    if (f.prefNumber) return FormatProfileNumber(prefs.*f.prefNumber);
    if (f.prefText) return prefs.*f.prefText;
    const std::string& text = options.*f.text;
    return key.kind == SettingKind::Password ? ProtectText(text) : text;
}

// The console reads its keys in this order.
const char* const kConsoleOrder[] = {
    "IncludeSubFolders",         "MasterOwnerPassword", "MasterUserPassword", "EOL",           "OutputEncoding",
    "KeepOriginalLayout",        "NoPageBreaks",        "ProduceSimpleHTML",  "MaxLineLength", "DestinationFolderPath",
    "DestinationFolderSameAsPDF"};

}  // namespace

const std::vector<SettingKey>& SettingsTable() {
    static const std::vector<SettingKey> table = {
        {kPreferences, "WindowWidth", "473", SettingKind::Number32, false},
        {kPreferences, "WindowHeight", "486", SettingKind::Number32, false},
        {kPreferences, "CurrentFolder", "", SettingKind::Text, false},
        {kOptions, "SaveCurrentJobOnExit", "1", SettingKind::Number32, false},
        {kOptions, "IncludeSubFolders", "1", SettingKind::Number32, true},
        {kOptions, "PromptForPasswords", "1", SettingKind::Number32, false},
        {kOptions, "MasterOwnerPassword", "", SettingKind::Password, true},
        {kOptions, "MasterUserPassword", "", SettingKind::Password, true},
        {kOptions, "EOL", "0", SettingKind::Number32, true},
        {kOptions, "OutputEncoding", "0", SettingKind::Number32, true},
        {kOptions, "KeepOriginalLayout", "1", SettingKind::Number16, true},
        {kOptions, "NoPageBreaks", "1", SettingKind::Number16, true},
        {kOptions, "ProduceSimpleHTML", "0", SettingKind::Number16, true},
        {kOptions, "MaxLineLength", "0", SettingKind::Number32, true},
        {kOptions, "DestinationFolderPath", "", SettingKind::Text, true},
        {kOptions, "DestinationFolderSameAsPDF", "1", SettingKind::Number16, true},
    };
    return table;
}

const SettingKey& FindSettingKey(const std::string& key) {
    for (const SettingKey& k : SettingsTable())
        if (key == k.key) return k;
    throw std::logic_error("unknown setting " + key);
}

std::string SettingsFolderPath() {
    return UserApplicationDataFolder() + "Kestrelmoor/Verbatik/";
}

std::string SettingsFilePath() {
    return SettingsFolderPath() + "verbatik.ini";
}

std::string ReadSettingText(const std::string& file, const SettingKey& key) {
    std::string text = GetProfileText(file, key.section, key.key, key.defaultText);
    return key.kind == SettingKind::Password ? UnprotectText(text) : text;
}

std::int64_t ReadSettingNumber(const std::string& file, const SettingKey& key) {
    const std::int64_t n = ParseProfileNumber(GetProfileText(file, key.section, key.key, key.defaultText));
    return key.kind == SettingKind::Number16 ? CutTo16(n) : CutTo32(n);
}

void ReadConsoleOptions(const std::string& file, ConversionOptions& options) {
    try {
        for (const char* name : kConsoleOrder) {
            const SettingKey& key = FindSettingKey(name);
            const Field f = FieldOf(name);
            if (f.number16) options.*f.number16 = static_cast<std::int16_t>(ReadSettingNumber(file, key));
            if (f.number32) options.*f.number32 = static_cast<std::int32_t>(ReadSettingNumber(file, key));
            if (f.text) options.*f.text = ReadSettingText(file, key);
            if (key.key == std::string("OutputEncoding")) options.FirstPage = options.LastPage = 0;
        }
    } catch (...) {
        // The console shows nothing; what was read stays read.
    }
}

void WriteOptionsFile(const std::string& file, const ConversionOptions& options, const Preferences& prefs) {
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos && !FolderExists(file.substr(0, slash + 1)))
        CreateFolderPath(file.substr(0, slash + 1));
    // Every key goes into one new copy of the file, renamed into place at the end,
    // so an interrupted save never leaves half a settings file.
    std::string content;
    ReadWholeFile(file, content);
    for (const SettingKey& key : SettingsTable()) {
        std::string value;
        try {
            value = ValueText(key, options, prefs);
        } catch (const std::runtime_error&) {
            continue;  // a password that cannot be protected is not written at all
        }
        if (value.find_first_of("\r\n") != std::string::npos) continue;
        content = ProfileReplace(content, key.section, key.key, value);
    }
    WriteFileAtomically(file, content);
}

}  // namespace vbk
