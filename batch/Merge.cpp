// `vbkbatch report`: reports of shards, retries and resumed runs read as one,
// the last entry of each document winning.
#include "batch/Batch.h"
#include "batch/Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace vbk::batch {

namespace {

const char kReportUsage[] =
    "Usage: vbkbatch report [--merge | --failed [-0]] REPORT...\n"
    "Read vbkbatch reports as one: the last entry of each document wins, lines left\n"
    "unfinished or broken are counted and passed over. - reads standard input.\n"
    "\n"
    "  (no option)    print the summary of the merged reports as one JSON line\n"
    "      --merge    print each document's last entry, then that summary: a report\n"
    "                 --resume takes\n"
    "      --failed   print the inputs that failed, one a line, for --files-from\n"
    "  -0, --null     with --failed, end each input with NUL instead (for --files-from -0)\n"
    "  -h, --help     show this help and exit\n"
    "\n"
    "Exit status: 0 every document converted, 1 some failed, 2 a report cannot be read\n"
    "or a usage error.\n";

// Appends the whole input to content. On failure errno still holds the cause, which ReportMain
// prints.
bool ReadAll(const std::string& file, std::string& content) {
    const int fd = file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // close may change errno, so the value left by read is kept across it.
    const int error = errno;
    if (fd != STDIN_FILENO) ::close(fd);
    errno = error;
    return ok;
}

// A missing field and one of another kind both read as empty, so entries lacking a field are still
// accepted.
std::string Text(const std::map<std::string, JsonField>& fields, const char* key) {
    const auto found = fields.find(key);
    return found != fields.end() && found->second.kind == JsonField::Kind::String ? found->second.text : "";
}

// Missing or non-numeric fields count as 0. Values pass through a double, which holds whole
// numbers exactly up to 2^53.
double Number(const std::map<std::string, JsonField>& fields, const char* key) {
    const auto found = fields.find(key);
    return found != fields.end() && found->second.kind == JsonField::Kind::Number
               ? std::strtod(found->second.text.c_str(), nullptr)
               : 0;
}

// What the reports have added up to so far. An input is in order once it has a usable entry in
// last; an empty line text in last marks one that has none yet.
struct Merged {
    std::vector<std::string> order;                                   // inputs as first met
    std::map<std::string, std::pair<ReportEntry, std::string>> last;  // the entry and its line as written
    std::uint64_t reports = 0;
    std::uint64_t torn = 0;
    std::vector<std::string> runs;  // the run lines, each once
};

// Adds one report. Later entries overwrite earlier ones, so the order in which the reports are
// given decides which entry of a document wins.
void MergeReport(const std::string& text, Merged& merged) {
    ++merged.reports;
    std::map<std::string, JsonField> fields;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find('\n', start);
        const bool unfinished = stop == std::string::npos;
        if (unfinished) stop = text.size();
        const std::string line = text.substr(start, stop - start);
        start = stop + 1;
        if (line.empty()) continue;
        // A last line without its newline counts as torn even if it would parse, since the writer
        // ends each line with one.
        if (unfinished || !ParseJsonObject(line, fields)) {
            ++merged.torn;
            continue;
        }
        if (fields.count("run") != 0) {
            // Run lines are compared byte for byte, so resumed runs with the same version and
            // options leave a single one.
            if (std::find(merged.runs.begin(), merged.runs.end(), line) == merged.runs.end())
                merged.runs.push_back(line);
            continue;
        }
        const auto input = fields.find("input");
        if (fields.count("summary") != 0 || input == fields.end() || input->second.kind != JsonField::Kind::String ||
            fields.count("result") == 0)
            continue;
        // EntryFrom refuses a result that is not a number before it writes to the entry, so an
        // earlier good entry of the same input stays whole.
        if (!EntryFrom(fields, merged.last[input->second.text].first)) {
            ++merged.torn;
            continue;
        }
        // The line text is still empty the first time an input gets a usable entry, and that is
        // when it takes its place in order. A retry replaces the entry but keeps the place.
        if (merged.last[input->second.text].second.empty()) merged.order.push_back(input->second.text);
        merged.last[input->second.text].second = line;
    }
}

}  // namespace

// Reads the fields the tally and the failed list need. The keys renamed_from, ocr_pages and
// options are not read back; --merge keeps them because it prints the line as it was written.
bool EntryFrom(const std::map<std::string, JsonField>& fields, ReportEntry& entry) {
    const auto result = fields.find("result");
    if (result == fields.end() || result->second.kind != JsonField::Kind::Number) return false;
    entry.input = Text(fields, "input");
    entry.output = Text(fields, "output");
    entry.result = static_cast<std::int32_t>(Number(fields, "result"));
    entry.reason = ReasonFromToken(Text(fields, "reason"));
    entry.error = Text(fields, "error");
    entry.pages = Number(fields, "pages");
    entry.seconds = Number(fields, "seconds");
    entry.bytes = static_cast<std::uint64_t>(Number(fields, "bytes"));
    entry.unmapped = static_cast<std::uint64_t>(Number(fields, "unmapped"));
    return true;
}

// Parses the arguments, merges the reports in the order given, and builds the output in memory
// before writing it. An unreadable report therefore ends the command with nothing on standard
// output.
int ReportMain(const std::vector<std::string>& args) {
    bool merge = false, failed = false, nul = false, options = true;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (options && a == "--")
            options = false;
        else if (options && a == "--merge")
            merge = true;
        else if (options && a == "--failed")
            failed = true;
        else if (options && (a == "-0" || a == "--null"))
            nul = true;
        else if (options && (a == "-h" || a == "--help"))
            return std::fputs(kReportUsage, stdout), kExitOk;
        else if (options && a.size() > 1 && a[0] == '-') {
            // A lone - does not come here: the length test lets it through to be taken as standard
            // input.
            std::fprintf(stderr, "vbkbatch report: unknown option '%s'\nTry 'vbkbatch report --help'.\n", a.c_str());
            return kExitUsage;
        } else
            files.push_back(a);
    }
    // The first matching complaint is the one shown; nullptr means the arguments go together.
    const char* usage = files.empty()     ? "no report given"
                        : merge && failed ? "--merge and --failed do not go together"
                        : nul && !failed  ? "-0 only goes with --failed"
                                          : nullptr;
    if (usage) {
        std::fprintf(stderr, "vbkbatch report: %s\nTry 'vbkbatch report --help'.\n", usage);
        return kExitUsage;
    }
    Merged merged;
    for (const std::string& file : files) {
        std::string text;
        if (!ReadAll(file, text)) {
            std::fprintf(stderr, "vbkbatch report: cannot read '%s': %s\n", file.c_str(), std::strerror(errno));
            return kExitUsage;
        }
        MergeReport(text, merged);
    }
    RunTally tally;
    std::string out;
    // Run lines come first, so a later --resume can find the options that an entry's key stands
    // for.
    if (merge)
        for (const std::string& run : merged.runs) out += run + "\n";
    for (const std::string& input : merged.order) {
        const auto& [entry, line] = merged.last[input];
        // Counting the last entries afresh, not adding up the old summaries, keeps a document that
        // was retried from counting twice. The skipped and failed_earlier counts stay 0 here.
        tally.add(entry);
        if (merge) out += line + "\n";
        // A file name may itself hold a newline, which would split it in a list by lines; NUL
        // cannot occur in a name.
        if (failed && entry.result != 0) out += input + (nul ? '\0' : '\n');
    }
    // With --failed the summary is left out, so that the output is nothing but a list of inputs.
    if (!failed) out += SummaryLine(tally).whole("reports", merged.reports).whole("torn", merged.torn).str() + "\n";
    if (merged.torn > 0)
        std::fprintf(stderr, "vbkbatch report: %llu unfinished or broken lines passed over\n",
                     static_cast<unsigned long long>(merged.torn));
    // Output is buffered, so a full disk may not show until the flush.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vbkbatch report: cannot write: %s\n", std::strerror(errno));
        return kExitUsage;
    }
    // A document that failed and was converted later counts as converted, so it does not make the
    // status 1.
    return tally.failed > 0 ? kExitSomeFailed : kExitOk;
}

}  // namespace vbk::batch
