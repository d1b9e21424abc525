#include "core/Options.h"

#include "core/Paths.h"
#include "core/Profile.h"
#include "core/Protect.h"

#include <stdexcept>

namespace vbk {

namespace {

std::string ValueText(const OptionDescriptor& key, const ConversionOptions& options, const Preferences& prefs) {
    if (key.number16) return FormatProfileNumber(options.*key.number16);
    if (key.number32) return FormatProfileNumber(options.*key.number32);
    if (key.prefNumber) return FormatProfileNumber(prefs.*key.prefNumber);
    if (key.prefText) return prefs.*key.prefText;
    // Nothing checks text for null: arriving here relies on exactly one field pointer being set in
    // each row.
    const std::string& text = options.*key.text;
    return key.kind == SettingKind::Password ? ProtectText(text) : text;
}

void Assign(const OptionDescriptor& key, const SettingsSnapshot& settings, ConversionOptions& options,
            Preferences& prefs) {
    // number() has already cut the value to the width that kind names, and the row constructors
    // set kind together with the pointer, so this cast drops nothing further.
    if (key.number16) options.*key.number16 = static_cast<std::int16_t>(settings.number(key));
    if (key.number32) options.*key.number32 = static_cast<std::int32_t>(settings.number(key));
    if (key.text) options.*key.text = settings.text(key);
    if (key.prefNumber) prefs.*key.prefNumber = static_cast<std::int32_t>(settings.number(key));
    if (key.prefText) prefs.*key.prefText = settings.text(key);
}

std::string ReadSettingsContent(const std::string& file) {
    std::string content;
    if (file.empty() || !ReadRegularFile(file, kSettingsFileMax, content)) content.clear();
    return content;
}

}  // namespace

std::string SettingsFolderPath() {
    // Without any folder of the user's the path starts at the root, never in the
    // current folder, where a planted file would decide destinations and passwords.
    const std::string base = UserApplicationDataFolder();
    return (base.empty() ? std::string(1, kSeparator) : base) + kSettingsSubfolder;
}

std::string SettingsFilePath() {
    return SettingsFolderPath() + "verbatik.ini";
}

SettingsSnapshot SettingsSnapshot::Read(const std::string& file) {
    return SettingsSnapshot(ReadSettingsContent(file));
}

std::string SettingsSnapshot::text(const OptionDescriptor& key) const {
    std::string text = ProfileLookup(content_, key.section, key.key, key.defaultText);
    return key.kind == SettingKind::Password ? UnprotectText(text) : text;
}

std::int64_t SettingsSnapshot::number(const OptionDescriptor& key) const {
    // A missing key's default is parsed like stored text: WindowWidth without a line in the file
    // goes from "473" to 473.
    const std::int64_t n = ParseProfileNumber(ProfileLookup(content_, key.section, key.key, key.defaultText));
    return key.kind == SettingKind::Number16 ? CutTo16(n) : CutTo32(n);
}

std::string ReadSettingText(const std::string& file, const OptionDescriptor& key) {
    // Each call reads the file again. For several keys take one snapshot, or a save in between may
    // mix old and new values.
    return SettingsSnapshot::Read(file).text(key);
}

std::int64_t ReadSettingNumber(const std::string& file, const OptionDescriptor& key) {
    return SettingsSnapshot::Read(file).number(key);
}

void ReadAllSettings(const SettingsSnapshot& settings, ConversionOptions& options, Preferences& prefs) {
    for (const OptionDescriptor& key : SettingsTable()) Assign(key, settings, options, prefs);
}

void ReadConsoleOptions(const std::string& file, ConversionOptions& options) {
    const SettingsSnapshot settings = SettingsSnapshot::Read(file);
    // Only fills Assign's parameter: no Preferences row is marked for the console.
    Preferences unused;
    for (const OptionDescriptor& key : SettingsTable())
        if (key.readByConsole) Assign(key, settings, options, unused);
    options.FirstPage = options.LastPage = 0;
}

void WriteOptionsFile(const std::string& file, const ConversionOptions& options, const Preferences& prefs) {
    // A bare file name has no slash, so no folder is created for it.
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos && !FolderExists(file.substr(0, slash + 1)))
        CreateFolderPath(file.substr(0, slash + 1));
    // Every key goes into one new copy of the file, renamed into place at the end,
    // so an interrupted save never leaves half a settings file.
    std::string content = ReadSettingsContent(file);
    // Each round edits the result of the one before. In a new file the sections therefore appear
    // in table order, Preferences first.
    for (const OptionDescriptor& key : SettingsTable()) {
        std::string value;
        try {
            value = ValueText(key, options, prefs);
        } catch (const std::runtime_error&) {
            // The key's earlier line, if there is one, stays in the content as it was.
            continue;  // a password that cannot be protected is not written at all
        }
        // A folder path may contain a line break, which would split the key's line in two; such a
        // key keeps its earlier line as well.
        if (value.find_first_of("\r\n") != std::string::npos) continue;
        content = ProfileReplace(content, key.section, key.key, value);
    }
    WriteFileAtomically(file, content);
}

}  // namespace vbk
