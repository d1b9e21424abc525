// The settings file that holds the conversion options of both programs, read and
// written as the option table describes.
#pragma once

#include "core/OptionTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vbk {

// <config home>/Kestrelmoor/Verbatik/ and the settings file inside it.
constexpr const char* kSettingsSubfolder = "Kestrelmoor/Verbatik/";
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
    std::string text(const OptionDescriptor& key) const;
    // The stored number, cut to the key's width.
    std::int64_t number(const OptionDescriptor& key) const;

private:
    std::string content_;
};

// Reads one key with its default; numbers cut to the key's width, passwords unprotected.
std::string ReadSettingText(const std::string& file, const OptionDescriptor& key);
std::int64_t ReadSettingNumber(const std::string& file, const OptionDescriptor& key);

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
