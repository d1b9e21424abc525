// The report: one JSON object a line, each written whole with one write, so a
// run killed at any point leaves at most its last line unfinished. Every line
// is built by ReportLine; a document's line from a ReportEntry, so a new field
// is one member and one line in EntryLine.
#pragma once

#include "batch/Batch.h"

#include "core/ResultCodes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vbk::batch {

// Fields in the order they are added, values as JSON.
class ReportLine {
public:
    ReportLine& text(const char* key, const std::string& bytes);
    ReportLine& whole(const char* key, std::uint64_t value);
    ReportLine& signedWhole(const char* key, std::int64_t value);
    ReportLine& fixed(const char* key, double value, int decimals);
    ReportLine& raw(const char* key, const std::string& json);  // already JSON: a literal, an object
    std::string str() const { return body_.empty() ? "{}" : body_ + "}"; }

private:
    ReportLine& add(const char* key, const std::string& json);
    std::string body_;
};

// The options that shape a text (every row of the option table the component
// is given), as a JSON object by property name, and a key for it: 16 hex
// digits of StableHash over that JSON. Reports carry both; a text carries the
// key in its extended attribute kOptionsAttribute, where the file system holds one.
std::string OptionsJson(const ConversionOptions& options);
std::string OptionsKey(const std::string& optionsJson);
constexpr const char* kOptionsAttribute = "user.verbatik.options";

// A report's first line of each run: what made the texts that follow.
std::string RunLine(const std::string& optionsJson);

// What a document's line says.
struct ReportEntry {
    std::string input;
    std::string output;  // empty when it failed before a name was given
    std::int32_t result = 0;
    Reason reason = Reason::None;  // its token; "" when converted
    std::string error;             // the window's message, or what else went wrong; empty when converted
    double pages = 0;
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unmapped = 0;  // characters the encoding could not hold, written as '?'
    std::uint64_t ocrPages = 0;  // pages handed to Tesseract
    std::string options;         // the options key it was converted with
    std::string renamedFrom;     // the name it was planned as, when another run holds that
};

std::string EntryLine(const ReportEntry& entry);
// A document's line read back; false when it has no numeric result.
bool EntryFrom(const std::map<std::string, JsonField>& fields, ReportEntry& entry);

// `vbkbatch report ARGS...`
int ReportMain(const std::vector<std::string>& args);

// What a run's (or merged reports') summary counts: pages, bytes and
// characters of converted documents only, failures by reason.
struct RunTally {
    std::uint64_t converted = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failedEarlier = 0;  // skipped as earlier reports list them failed (a resumed run)
    double pages = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unmapped = 0;
    std::map<Reason, std::uint64_t> reasons;

    void add(const ReportEntry& entry);
};

// The summary's fields up to the run's own (seconds, shard, exit), which the caller adds.
ReportLine SummaryLine(const RunTally& tally);

class ReportFile {
public:
    ~ReportFile();
    // "" writes nothing, "-" standard output; append keeps what is there, less an unfinished last line.
    bool open(const std::string& file, bool append, std::string& error);
    void line(const std::string& json);
    bool failed() const { return failed_; }
    // Lines that did not reach the report (the summary among them).
    std::size_t lost() const { return lost_; }

private:
    void dropUnfinishedLine();

    int fd_ = -1;
    bool failed_ = false;
    std::size_t lost_ = 0;
};

}  // namespace vbk::batch
