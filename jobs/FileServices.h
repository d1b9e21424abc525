// File-system services of the windowed program: its folders, existence tests,
// roots, and making a folder path exist. Folder paths returned end in the
// separator; the tests accept paths with or without one.
#pragma once

#include "core/Paths.h"  // FolderExists and CreateFolderPath are the core's

#include <string>
#include <vector>

namespace vbk {

// The user's configuration folder (created when missing), or "/" when it cannot be found.
std::string GetUsersApplicationDataFolderPath();
// The user's documents folder, or "/" when it cannot be found.
std::string GetMyDocumentsFolderPath();

// True for a plain file that is not hidden; a dot-file counts as hidden and a
// folder as missing. One trailing separator is ignored.
bool PBFileExists(const std::string& path);
// "/" for an absolute path, "" otherwise (drive and share roots on Windows).
std::string GetRootFromPath(const std::string& path);

// Why no text can be written into folder: a sentence that names it, or "" when
// it is a folder this user may write into.
std::string DestinationFolderProblem(const std::string& folder);

// The fields of text between separators (n separators give n + 1 fields).
std::vector<std::string> SplitFields(const std::string& text, char separator);

// The help manual beside the installed program: <program folder>/../share/doc/verbatik/verbatik.html.
std::string HelpFilePath(const std::string& programFolder);
// The product's home page, fixed when the program is built.
const char* ProductWebAddress();

}  // namespace vbk
