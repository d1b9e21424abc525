// The console program below its main: command tail, usage text, the run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vbk::console {

// Exit codes: every document answered 0 (or the usage text was printed); some
// document answered another result; the component could not be created or a call failed.
constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitComponentFailed = 2;

// The shell hands the arguments split and unquoted. Each is enclosed in double
// quotation marks (unless it already is) and they are joined with one blank, so
// the quoted-path rules apply. A lone "/?" or "/h" stays bare so it is still the
// usage request.
std::string FormCommandTail(const std::vector<std::string>& args);

struct SplitPaths {
    std::string pdfFile;
    std::string pdfFolder;
    std::string textFile;
    std::string textFolder;
};

SplitPaths SplitCommandTail(const std::string& tail);

// The usage text, CR LF line ends.
const std::string& UsageText();

// One run for a command tail; writes the usage text to out when asked for it.
int Run(const std::string& tail, std::FILE* out);

}  // namespace vbk::console
