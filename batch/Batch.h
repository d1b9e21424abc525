// vbkbatch below its main: the command line, the documents of a run, the
// report and the run itself. Core only, never Qt.
#pragma once

#include "core/Options.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vbk::batch {

// Every document converted (or nothing to do); some failed, the rest converted;
// a usage error, or the component could not be started or a call to it failed.
constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

struct Shard {
    std::uint32_t index = 0;
    std::uint32_t count = 1;
};

enum class ProgressMode { Terminal, Always, Never };

struct CommandLine {
    std::vector<std::string> inputs;
    std::string outputFolder;
    std::string filesFrom;
    bool nulSeparated = false;
    std::string report;
    std::string resume;
    bool retryFailed = false;
    bool skipExisting = false;
    std::optional<Shard> shard;
    ProgressMode progress = ProgressMode::Terminal;
    std::string passwordFile;
    std::optional<unsigned> jobs;  // CPUs for the run
    // Conversion options given on the command line; the rest come from the settings file.
    std::optional<std::int16_t> layout, pageBreaks, html;
    std::optional<std::int32_t> encoding, eol, wrap;
    std::optional<std::pair<std::int32_t, std::int32_t>> pages;
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    CommandLine line;
    std::string error;  // not empty: a usage error, said this way after "vbkbatch: "
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
const std::string& HelpText();
std::string VersionText();

// The command line's conversion options over those of the settings file.
void ApplyOverrides(const CommandLine& line, ConversionOptions& options);

// The password file: the user (open) password on its first line, the owner
// password on the second; a missing line is no password.
bool ReadPasswordFile(const std::string& file, ConversionOptions& options, std::string& error);

// --- The documents of a run ---

struct Document {
    std::string path;      // as the run opens it
    std::string relative;  // under the output folder, and what the shard is chosen by
};

// The paths of a file list: one a line (a CR before the line end dropped) or
// NUL-terminated; empty entries skipped.
std::vector<std::string> SplitPathList(const std::string& content, bool nulSeparated);

// Where a document named directly goes under the output folder: its path as
// given without leading "/" and "./" or "." steps; just its name when the path
// climbs with "..".
std::string RelativeForFile(const std::string& path);

struct Listing {
    std::vector<Document> documents;
    std::vector<std::pair<std::string, int>> unreadable;  // folder, errno
};

// Folders give their PDF documents at every depth, ordered by relative path;
// anything else is taken as a document (a missing one fails when converted),
// except a missing path ending in "/", which is a folder that cannot be read.
Listing ListDocuments(const std::vector<std::string>& inputs);

// FNV-1a over the bytes, then MurmurHash3's 64-bit finalizer: the same on
// every machine and in every run.
std::uint64_t StableHash(const std::string& bytes);
bool InShard(const std::string& relative, const Shard& shard);

// --- The report ---

// A JSON string; bytes that are not UTF-8 become \udc80..\udcff, as Python's
// "surrogateescape" reads and writes file names, so every name survives.
std::string JsonString(const std::string& bytes);

struct JsonField {
    enum class Kind { String, Number, Literal } kind = Kind::Literal;
    std::string text;  // a string's bytes, or the number or literal as written
};

// A flat JSON object (strings, numbers, true, false, null); false for anything else.
bool ParseJsonObject(const std::string& line, std::map<std::string, JsonField>& fields);

// What earlier reports say: inputs converted, and inputs that failed and were
// never converted. Incomplete lines (a run killed while writing) are ignored.
struct EarlierOutcomes {
    std::set<std::string> converted;
    std::set<std::string> failed;
};
EarlierOutcomes ReadOutcomes(const std::string& reportText);

// --- The run ---

int Main(const std::vector<std::string>& args);

}  // namespace vbk::batch
