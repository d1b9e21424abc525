// Path helpers and the user's folders.
#pragma once

#include <string>

namespace vbk {

constexpr char kSeparator = '/';

// Appends the separator when missing; "" stays "".
std::string WithTrailingSeparator(std::string path);
bool EndsWithSeparator(const std::string& path);

// $XDG_CONFIG_HOME, else $HOME/.config, with a trailing separator; created if missing.
// "" when neither can be determined.
std::string UserApplicationDataFolder();
// $XDG_DATA_HOME, else $HOME/.local/share, with a trailing separator.
std::string UserDataFolder();
// The XDG documents directory, else $HOME, with a trailing separator.
std::string UserDocumentsFolder();

bool FolderExists(const std::string& path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolderPath(const std::string& path);

// Writes the whole file through a temporary file beside it and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& content);
bool ReadWholeFile(const std::string& path, std::string& content);

}  // namespace vbk
