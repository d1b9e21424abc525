// The form of the job list files: one entry per line, every line ended by
// CR LF, nothing else; an empty list is an empty file.
#pragma once

#include <string>
#include <vector>

namespace vbk {

std::string FormatListFile(const std::vector<std::string>& entries);

// The non-empty lines; CR LF, LF and a lone CR all end a line.
std::vector<std::string> ParseListFile(const std::string& content);

// Throws std::system_error when the file cannot be read.
std::string ReadListFile(const std::string& path);

// Writes a temporary file beside path and renames it into place, so a failure
// part-way leaves the previous file whole. Throws std::system_error.
void ReplaceFileContents(const std::string& path, const std::string& content);

}  // namespace vbk
