// The windowed program's settings-file reader and writer, and the option
// commands of the Options menu.
#pragma once

#include "core/Options.h"
#include "shell/ShellWindow.h"

#include <string>

namespace vbk::shell {

// Reads every key in the windowed program's order and shows the loaded state:
// check marks of the Options menu and the destination group.
void ReadOptionsFromIni(ShellWindow& window, const std::string& file, ConversionOptions& options, Preferences& prefs);

// Takes the destination from the window, then writes every key. The window size
// written is recordedSize, the one last recorded by the layout rule.
void SaveOptionsToIni(ShellWindow& window, const std::string& file, ConversionOptions& options, Preferences& prefs,
                      WindowSize recordedSize);

// The destination as the writer stores it: "" for "Same Folder as PDF", else the
// box's text trimmed, with a separator appended when missing.
std::string DestinationFromWindow(const ShellWindow& window);

// Option commands. Switches treat any value other than 1 as off, so they turn it on.
void ChangeSaveCurrentJobOption(ShellWindow& window, ConversionOptions& options);
void ChangeIncludeSubFoldersOption(ShellWindow& window, ConversionOptions& options);
void ChangeSimpleHTMLOption(ShellWindow& window, ConversionOptions& options);
void ChangeKeepOriginalLayoutOption(ShellWindow& window, ConversionOptions& options);
void ChangeNoPageBreakOption(ShellWindow& window, ConversionOptions& options);
void ChangeEOLFormatOption(ShellWindow& window, ConversionOptions& options, int commandId);
void ChangeOutputEncodingOption(ShellWindow& window, ConversionOptions& options, int commandId);

// The destination group's handlers.
void OnDestinationOptionClicked(ShellWindow& window, ConversionOptions& options);
void OnDestinationFolderTextChanged(ShellWindow& window, ConversionOptions& options);

}  // namespace vbk::shell
