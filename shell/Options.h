// The windowed program's settings-file reader and writer, and the option
// commands of the Options menu.
#pragma once

#include "core/Options.h"
#include "jobs/MainView.h"

#include <string>

namespace vbk::shell {

// Reads every key in the windowed program's order and shows the loaded state:
// check marks of the Options menu and the destination group.
void ReadOptionsFromIni(MainView& window, const std::string& file, ConversionOptions& options, Preferences& prefs);

// Takes the destination from the window, then writes every key. The window size
// written is recordedSize, the one last recorded by the layout rule.
void SaveOptionsToIni(MainView& window, const std::string& file, ConversionOptions& options, Preferences& prefs,
                      WindowSize recordedSize);

// The destination as the writer stores it: "" for "Same Folder as PDF", else the
// box's text trimmed, with a separator appended when missing.
std::string DestinationFromWindow(const MainView& window);

// The Options menu's command commandId on the option it belongs to: a switch
// treats any value other than 1 as off, so it turns it on; a choice checks its
// item alone and takes the item's value (an item outside the option's group
// changes the marks only).
void ChangeOption(MainView& window, ConversionOptions& options, const OptionDescriptor& option, int commandId);
// The same for a command of the window: nothing for a command that is no option's.
void RunOptionCommand(MainView& window, ConversionOptions& options, int commandId);

// The destination group's handlers.
void OnDestinationOptionClicked(MainView& window, ConversionOptions& options);
void OnDestinationFolderTextChanged(MainView& window, ConversionOptions& options);

}  // namespace vbk::shell
