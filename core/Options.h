// The conversion options shared by both programs and the settings file that holds them.
#pragma once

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

// One key of the settings file. The table lists them in the order the
// windowed program writes them.
struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultText;
    SettingKind kind;
    bool readByConsole;
};

const std::vector<SettingKey>& SettingsTable();
const SettingKey& FindSettingKey(const std::string& key);

// <config home>/Kestrelmoor/Verbatik/ and the settings file inside it.
std::string SettingsFolderPath();
std::string SettingsFilePath();

// Reads one key with its default; numbers cut to the key's width, passwords unprotected.
std::string ReadSettingText(const std::string& file, const SettingKey& key);
std::int64_t ReadSettingNumber(const std::string& file, const SettingKey& key);

// Console reader: the console's keys in its order; FirstPage and LastPage set to 0.
// Never throws and shows nothing; on an unexpected failure the keys not yet read keep their values.
void ReadConsoleOptions(const std::string& file, ConversionOptions& options);

// The file-writing half of the writer: creates the settings folder, then writes
// every key in the writer's order, the master passwords protected. The caller
// has already put the window's destination into options.DestinationFolderPath.
// Write failures are not reported (the file keeps its previous value).
void WriteOptionsFile(const std::string& file, const ConversionOptions& options, const Preferences& prefs);

}  // namespace vbk
