// vbkbatch below its main: the command line, the documents of a run, the
// report and the run itself. Core only, never Qt.
#pragma once

#include "core/Options.h"

#include <chrono>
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
    // Conversion options given on the command line, in their order; the rest
    // come from the settings file.
    std::vector<std::pair<const OptionDescriptor*, std::int64_t>> overrides;
    bool help = false;
    bool version = false;
    // Limits, dry runs and names across runs.
    std::optional<long> timeoutSeconds;
    std::optional<long> maxMemoryMiB;
    bool reconvertChanged = false;
    bool dryRun = false;
    std::string relativeTo;
    std::chrono::milliseconds progressInterval{100};

    // The last value given for the option keyed key; none when it was not given.
    std::optional<std::int64_t> given(const std::string& key) const;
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

// --relative-to: every document's relative path taken from base (paths made
// absolute, "." and ".." steps resolved by their text), the listing sorted by
// it; false naming a document outside base.
bool RelativeTo(const std::string& base, Listing& listing, std::string& error);

// FNV-1a over the bytes, then MurmurHash3's 64-bit finalizer: the same on
// every machine and in every run.
std::uint64_t StableHash(const std::string& bytes);
bool InShard(const std::string& relative, const Shard& shard);
std::uint32_t ShardOf(const std::string& relative, std::uint32_t count);

// --- The report ---

// A JSON string; bytes that are not UTF-8 become \udc80..\udcff, as Python's
// "surrogateescape" reads and writes file names, so every name survives.
std::string JsonString(const std::string& bytes);

struct JsonField {
    enum class Kind { String, Number, Literal, Structure } kind = Kind::Literal;
    std::string text;  // a string's bytes; a number, literal, object or array as JSON
};

// A JSON object (RFC 8259, and the escape above for bytes that are not UTF-8),
// its members by name; false for anything else.
bool ParseJsonObject(const std::string& line, std::map<std::string, JsonField>& fields);

// What earlier reports say: inputs converted, and inputs that failed and were
// never converted. Incomplete lines (a run killed while writing) are ignored.
// Each converted input also maps to the options key it was converted with:
// its entry's "options", or else that of the run line before it ("" for
// reports of versions that recorded none, taken as these options).
struct EarlierOutcomes {
    std::set<std::string> converted;
    std::set<std::string> failed;
    std::map<std::string, std::string> convertedWith;  // input -> options key
    std::map<std::string, std::string> optionsOf;      // options key -> the options, as JSON
};
EarlierOutcomes ReadOutcomes(const std::string& reportText);

// --- The run ---

int Main(const std::vector<std::string>& args);

}  // namespace vbk::batch
