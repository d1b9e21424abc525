// The conversion options shared by both programs and the settings file that holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

// One key of the settings file and the field that holds it in memory (exactly
// one of the field pointers is set). The table lists the keys in the order the
// windowed program writes them; the console reads its keys in the same order.
struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultText;
    SettingKind kind;
    bool readByConsole;
    std::int16_t ConversionOptions::*number16 = nullptr;
    std::int32_t ConversionOptions::*number32 = nullptr;
    std::string ConversionOptions::*text = nullptr;
    std::int32_t Preferences::*prefNumber = nullptr;
    std::string Preferences::*prefText = nullptr;
};

const std::vector<SettingKey>& SettingsTable();
// Throws std::logic_error for a key the table does not have (a programming error).
const SettingKey& FindSettingKey(const std::string& key);

// <config home>/Kestrelmoor/Verbatik/ and the settings file inside it.
std::string SettingsFolderPath();
std::string SettingsFilePath();

// No real settings file comes near this; a larger one reads as if absent.
constexpr std::size_t kSettingsFileMax = std::size_t{1} << 20;

// The settings file read once: every key is looked up in this one reading. A
// missing file, one that is not a regular file (a pipe, a device) or one larger
// than kSettingsFileMax reads as absent, so every key has its default.
class SettingsSnapshot {
public:
    static SettingsSnapshot Read(const std::string& file);
    explicit SettingsSnapshot(std::string content = {}) : content_(std::move(content)) {}

    // The stored text (its default when missing); passwords unprotected.
    std::string text(const SettingKey& key) const;
    // The stored number, cut to the key's width.
    std::int64_t number(const SettingKey& key) const;

private:
    std::string content_;
};

// Reads one key with its default; numbers cut to the key's width, passwords unprotected.
std::string ReadSettingText(const std::string& file, const SettingKey& key);
std::int64_t ReadSettingNumber(const std::string& file, const SettingKey& key);

// Puts every key of the table into its field.
void ReadAllSettings(const SettingsSnapshot& settings, ConversionOptions& options, Preferences& prefs);

// Console reader: the console's keys, from one reading of the file; FirstPage
// and LastPage set to 0. A file that cannot be read leaves the defaults.
void ReadConsoleOptions(const std::string& file, ConversionOptions& options);

// The file-writing half of the writer: creates the settings folder, then writes
// every key in the writer's order, the master passwords protected. The caller
// has already put the window's destination into options.DestinationFolderPath.
// Write failures are not reported (the file keeps its previous value).
void WriteOptionsFile(const std::string& file, const ConversionOptions& options, const Preferences& prefs);

}  // namespace vbk
