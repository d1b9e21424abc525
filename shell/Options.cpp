#include "shell/Options.h"

#include "core/Paths.h"
#include "core/Profile.h"
#include "shell/CommandIds.h"
#include "shell/ErrorReport.h"

#include <array>

namespace vbk::shell {

namespace {

// Unchecks the group, then checks the item whose position the text names exactly.
void CheckOneOfThree(ShellWindow& window, const std::array<int, 3>& ids, const std::string& text) {
    for (int id : ids) window.setMenuChecked(id, false);
    static const std::array<const char*, 3> names = {"0", "1", "2"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (text == names[i]) window.setMenuChecked(ids[i], true);
}

void ShowDestinationState(ShellWindow& window, bool sameAsPdf) {
    window.setControlEnabled(IDC_TXTOTHERDESTINATIONFOLDER, !sameAsPdf);
    window.setControlEnabled(IDC_IBTNSELECTDESTFOLDER, !sameAsPdf);
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

template <class Field>
void Switch(ShellWindow& window, Field& option, int commandId) {
    if (option == 1) {
        option = 0;
        window.setMenuChecked(commandId, false);
    } else {
        option = 1;
        window.setMenuChecked(commandId, true);
    }
    window.redrawMenuBar();
}

template <class Field>
void ChooseOneOfThree(ShellWindow& window, Field& option, const std::array<int, 3>& ids, int commandId) {
    for (int id : ids) window.setMenuChecked(id, false);
    window.setMenuChecked(commandId, true);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == commandId) option = static_cast<Field>(i);
    window.redrawMenuBar();
}

constexpr std::array<int, 3> kEolItems = {IDM_EOL_DOS, IDM_EOL_UNIX, IDM_EOL_MAC};
constexpr std::array<int, 3> kEncodingItems = {IDM_ENC_LATIN1, IDM_ENC_ASCII7, IDM_ENC_UTF8};

}  // namespace

void ReadOptionsFromIni(ShellWindow& window, const std::string& file, ConversionOptions& options, Preferences& prefs) {
    Trap("Options - ReadOptionsFromIni()", [&] {
        const SettingsSnapshot settings = SettingsSnapshot::Read(file);
        ReadAllSettings(settings, options, prefs);
        options.FirstPage = 0;
        options.LastPage = 0;

        if (options.SaveCurrentJobOnExit != 0) window.setMenuChecked(IDM_SAVECURRENTJOB, true);
        if (options.IncludeSubFolders != 0) window.setMenuChecked(IDM_INCLUDESUBFOLDERS, true);
        // The check marks follow the stored text exactly; the field takes its number.
        CheckOneOfThree(window, kEolItems, settings.text(FindSettingKey("EOL")));
        CheckOneOfThree(window, kEncodingItems, settings.text(FindSettingKey("OutputEncoding")));
        if (options.KeepOriginalLayout != 0) window.setMenuChecked(IDM_KEEPLAYOUT, true);
        if (options.NoPageBreaks != 0) window.setMenuChecked(IDM_NOPAGEBREAKS, true);
        if (options.ProduceSimpleHTML != 0) window.setMenuChecked(IDM_SIMPLEHTML, true);

        if (!options.DestinationFolderPath.empty()) window.setDestinationFolderText(options.DestinationFolderPath);
        const bool sameAsPdf = options.DestinationFolderSameAsPDF == 1;
        window.selectOption(sameAsPdf ? IDC_OPTSAMEFOLDERASPDF : IDC_OPTOTHERDESTINATIONFOLDER);
        ShowDestinationState(window, sameAsPdf);
    });
}

std::string DestinationFromWindow(const ShellWindow& window) {
    if (!window.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER)) return "";
    return WithTrailingSeparator(Trim(window.destinationFolderText()));
}

void SaveOptionsToIni(ShellWindow& window, const std::string& file, ConversionOptions& options, Preferences& prefs,
                      WindowSize recordedSize) {
    Trap("Options - SaveOptionsToIni()", [&] {
        prefs.WindowWidth = recordedSize.width;
        prefs.WindowHeight = recordedSize.height;
        options.DestinationFolderPath = DestinationFromWindow(window);
        WriteOptionsFile(file, options, prefs);
    });
}

void ChangeSaveCurrentJobOption(ShellWindow& window, ConversionOptions& options) {
    Trap("Main - ChangeSaveCurrentJobOption()",
         [&] { Switch(window, options.SaveCurrentJobOnExit, IDM_SAVECURRENTJOB); });
}

void ChangeIncludeSubFoldersOption(ShellWindow& window, ConversionOptions& options) {
    Trap("Main - ChangeIncludeSubFoldersOption()",
         [&] { Switch(window, options.IncludeSubFolders, IDM_INCLUDESUBFOLDERS); });
}

void ChangeSimpleHTMLOption(ShellWindow& window, ConversionOptions& options) {
    Trap("Main - ChangeSimpleHTMLOption()", [&] { Switch(window, options.ProduceSimpleHTML, IDM_SIMPLEHTML); });
}

void ChangeKeepOriginalLayoutOption(ShellWindow& window, ConversionOptions& options) {
    Trap("Main - ChangeKeepOriginalLayoutOption()",
         [&] { Switch(window, options.KeepOriginalLayout, IDM_KEEPLAYOUT); });
}

void ChangeNoPageBreakOption(ShellWindow& window, ConversionOptions& options) {
    Trap("Main - ChangeNoPageBreakOption()", [&] { Switch(window, options.NoPageBreaks, IDM_NOPAGEBREAKS); });
}

void ChangeEOLFormatOption(ShellWindow& window, ConversionOptions& options, int commandId) {
    Trap("Main - ChangeEOLFormatOption()", [&] { ChooseOneOfThree(window, options.EOL, kEolItems, commandId); });
}

void ChangeOutputEncodingOption(ShellWindow& window, ConversionOptions& options, int commandId) {
    Trap("Main - ChangeOutputEncodingOption()",
         [&] { ChooseOneOfThree(window, options.OutputEncoding, kEncodingItems, commandId); });
}

void OnDestinationOptionClicked(ShellWindow& window, ConversionOptions& options) {
    Trap("frmMain - OPTDESTINATIONFOLDER_BN_CLICKED", [&] {
        const bool other = window.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER);
        options.DestinationFolderSameAsPDF = other ? 0 : 1;
        ShowDestinationState(window, !other);
    });
}

void OnDestinationFolderTextChanged(ShellWindow& window, ConversionOptions& options) {
    Trap("frmMain - TXTOTHERDESTINATIONFOLDER_EN_CHANGE",
         [&] { options.DestinationFolderPath = window.destinationFolderText(); });
}

}  // namespace vbk::shell
