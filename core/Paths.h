// Path helpers and the user's folders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vbk {

constexpr char kSeparator = '/';

// Appends the separator when missing; "" stays "".
std::string WithTrailingSeparator(std::string path);
bool EndsWithSeparator(const std::string& path);

// $XDG_CONFIG_HOME, else $HOME/.config, with a trailing separator; created if missing.
// "" when neither can be determined.
std::string UserApplicationDataFolder();
// The same folder, never created; "" when it cannot be determined.
std::string UserConfigFolder();
// $XDG_DATA_HOME, else $HOME/.local/share, with a trailing separator.
std::string UserDataFolder();
// The folder under it that holds the key of the stored passwords (core/Protect.h);
// "" when the user has no data folder. Here, so a program can name it without libsodium.
std::string ProtectionKeyFolder();
// The user's folders of secrets other programs keep: ~/.ssh and ~/.gnupg.
std::vector<std::string> UserKeyFolders();
// The XDG documents directory, else $HOME, with a trailing separator.
std::string UserDocumentsFolder();

bool FolderExists(const std::string& path);
// A leading "~" alone or before the separator stands for the user's home
// folder, as in every file dialog of the desktop; other paths are returned as they are.
std::string ExpandHomePrefix(const std::string& path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolderPath(const std::string& path);

// Replaces the whole file through a new file beside it, synced and renamed into
// place, so a failure never leaves half a file. The replaced file's mode is
// kept; a new file gets 0666 less the umask. Throws std::system_error.
void ReplaceFileAtomically(const std::string& path, const std::string& content);
// The same, answering false instead of throwing.
bool WriteFileAtomically(const std::string& path, const std::string& content);
// Creates path with content and mode only if it does not exist yet; it appears
// complete or not at all. False when it already exists; throws on other failures.
bool CreateFileComplete(const std::string& path, const std::string& content, unsigned mode);
bool ReadWholeFile(const std::string& path, std::string& content);
// Reads path only when it is a regular file of at most maxBytes; false for a
// missing file, a folder, a device or pipe, or a larger file. Never blocks on a pipe.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content);

// Folder of the running executable, with a trailing separator.
std::string ExecutableFolder();

}  // namespace vbk
