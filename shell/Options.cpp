/*
 * Moves option values between the settings file, the options structure and the main window.
 * Loading reads a snapshot, fills the structures, then sets menu marks and the destination group
 * from them. While the window is open, menu commands and the destination handlers write each
 * change straight into the options, and saving takes the destination and the window size once more
 * before writing the file. The menu code is driven by the option descriptors, whose mark kind
 * decides whether an item toggles or belongs to a group of three.
 */
#include "shell/Options.h"

#include "core/Paths.h"
#include "core/Profile.h"
#include "core/Util.h"
#include "jobs/Errors.h"
#include "shell/CommandIds.h"

#include <array>

namespace vbk::shell {

namespace {

// Unchecks the group, then checks the item whose position the text names exactly.
void CheckOneOfThree(MainView& window, const std::array<int, 3>& ids, const std::string& text) {
    // Clearing first means that a text matching none of the names, such as "01" or an empty one,
    // leaves the whole group unchecked.
    for (int id : ids) window.setMenuChecked(id, false);
    static const std::array<const char*, 3> names = {"0", "1", "2"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (text == names[i]) window.setMenuChecked(ids[i], true);
}

// The check marks of one loaded option: a switch follows its number, a choice
// the stored text exactly (the field takes its number).
void ShowLoadedMark(MainView& window, const OptionDescriptor& option, const ConversionOptions& options,
                    const SettingsSnapshot& settings) {
    // A zero leaves the item's mark as it is, so loading relies on switch items starting out
    // unchecked.
    if (option.menu.mark == MenuMark::Switch && NumberOf(option, options) != 0)
        window.setMenuChecked(option.menu.command, true);
    if (option.menu.mark == MenuMark::OneOfThree) CheckOneOfThree(window, option.menu.choices, settings.text(option));
}

void ShowDestinationState(MainView& window, bool sameAsPdf) {
    window.setControlEnabled(IDC_TXTOTHERDESTINATIONFOLDER, !sameAsPdf);
    window.setControlEnabled(IDC_IBTNSELECTDESTFOLDER, !sameAsPdf);
}

void Switch(MainView& window, ConversionOptions& options, const OptionDescriptor& option) {
    // 0 becomes 1, 1 becomes 0, and a stored 2 also becomes 1.
    const bool on = NumberOf(option, options) != 1;
    SetNumber(option, options, on ? 1 : 0);
    window.setMenuChecked(option.menu.command, on);
}

void ChooseOneOfThree(MainView& window, ConversionOptions& options, const OptionDescriptor& option, int commandId) {
    const std::array<int, 3>& ids = option.menu.choices;
    for (int id : ids) window.setMenuChecked(id, false);
    window.setMenuChecked(commandId, true);
    // The position in the group is the stored value: choosing the third item stores 2, which
    // CheckOneOfThree finds again as "2" on loading. An id outside the group matches no position,
    // so the number stays unchanged.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == commandId) SetNumber(option, options, static_cast<std::int64_t>(i));
}

}  // namespace

void ReadOptionsFromIni(MainView& window, const std::string& file, ConversionOptions& options, Preferences& prefs) {
    Trap(window, "Options - ReadOptionsFromIni()", [&] {
        const SettingsSnapshot settings = SettingsSnapshot::Read(file);
        ReadAllSettings(settings, options, prefs);
        // Must follow ReadAllSettings, so that a page range from the file never survives loading.
        options.FirstPage = 0;
        options.LastPage = 0;

        for (const OptionDescriptor& option : SettingsTable()) ShowLoadedMark(window, option, options, settings);

        if (!options.DestinationFolderPath.empty()) window.setDestinationFolderText(options.DestinationFolderPath);
        // Only 1 selects the PDF's own folder; any other number selects the separate destination
        // and enables its box and button.
        const bool sameAsPdf = options.DestinationFolderSameAsPDF == 1;
        window.selectOption(sameAsPdf ? IDC_OPTSAMEFOLDERASPDF : IDC_OPTOTHERDESTINATIONFOLDER);
        ShowDestinationState(window, sameAsPdf);
    });
}

std::string DestinationFromWindow(const MainView& window) {
    if (!window.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER)) return "";
    return WithTrailingSeparator(TrimBlanks(window.destinationFolderText(), " \t"));
}

void SaveOptionsToIni(MainView& window, const std::string& file, ConversionOptions& options, Preferences& prefs,
                      WindowSize recordedSize) {
    Trap(window, "Options - SaveOptionsToIni()", [&] {
        prefs.WindowWidth = recordedSize.width;
        prefs.WindowHeight = recordedSize.height;
        // Replaces the raw text kept by OnDestinationFolderTextChanged with the trimmed form
        // ending in a separator, or with "" when the other-folder option is not selected.
        options.DestinationFolderPath = DestinationFromWindow(window);
        WriteOptionsFile(file, options, prefs);
    });
}

void ChangeOption(MainView& window, ConversionOptions& options, const OptionDescriptor& option, int commandId) {
    Trap(window, std::string("Main - ") + option.menu.routine + "()", [&] {
        if (option.menu.mark == MenuMark::Switch) Switch(window, options, option);
        if (option.menu.mark == MenuMark::OneOfThree) ChooseOneOfThree(window, options, option, commandId);
        window.redrawMenuBar();
    });
}

void RunOptionCommand(MainView& window, ConversionOptions& options, int commandId) {
    if (const OptionDescriptor* option = OptionForCommand(commandId)) ChangeOption(window, options, *option, commandId);
}

void OnDestinationOptionClicked(MainView& window, ConversionOptions& options) {
    Trap(window, "frmMain - OPTDESTINATIONFOLDER_BN_CLICKED", [&] {
        const bool other = window.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER);
        options.DestinationFolderSameAsPDF = other ? 0 : 1;
        ShowDestinationState(window, !other);
    });
}

void OnDestinationFolderTextChanged(MainView& window, ConversionOptions& options) {
    // Stored exactly as typed, because trimming half-finished input here would make the option
    // differ from the box.
    Trap(window, "frmMain - TXTOTHERDESTINATIONFOLDER_EN_CHANGE",
         [&] { options.DestinationFolderPath = window.destinationFolderText(); });
}

}  // namespace vbk::shell
