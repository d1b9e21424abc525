/*
 * Builds the lines of a report and writes them to a file or standard output. ReportLine gathers
 * fields as JSON text, and the functions for run, entry and summary lines fix which keys are
 * written and in what order. RunTally counts entries for the summary. ReportFile appends finished
 * lines and keeps count of those that were lost. The readers look the keys up by name, so renaming
 * one here must be matched there.
 */
#include "batch/Report.h"

#include "core/OptionTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vbk::batch {

namespace {

// write may take part of the bytes or be interrupted by a signal, so it goes on from where it
// stopped. False may leave part of the bytes written.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The closing brace is added by str() and not kept in body_, so fields can still be added after a
// line has been read out.
ReportLine& ReportLine::add(const char* key, const std::string& json) {
    body_ += body_.empty() ? "{" : ",";
    body_ += JsonString(key) + ":" + json;
    return *this;
}

ReportLine& ReportLine::text(const char* key, const std::string& bytes) {
    return add(key, JsonString(bytes));
}

ReportLine& ReportLine::whole(const char* key, std::uint64_t value) {
    return add(key, std::to_string(value));
}

ReportLine& ReportLine::signedWhole(const char* key, std::int64_t value) {
    return add(key, std::to_string(value));
}

ReportLine& ReportLine::fixed(const char* key, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return add(key, text);
}

ReportLine& ReportLine::raw(const char* key, const std::string& json) {
    return add(key, json);
}

// The order of the table's rows is the order of the JSON, and the key is a hash of that JSON.
// Reordering, adding or renaming rows that have a property changes the key, and earlier texts then
// count as made with other options.
std::string OptionsJson(const ConversionOptions& options) {
    ReportLine json;
    for (const OptionDescriptor& row : OptionTable())
        if (row.property != nullptr) json.signedWhole(row.property, NumberOf(row, options));
    return json.str();
}

std::string OptionsKey(const std::string& optionsJson) {
    // Sixteen hex digits and the closing NUL.
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(StableHash(optionsJson)));
    return key;
}

std::string RunLine(const std::string& optionsJson) {
    return ReportLine()
        .raw("run", "true")
        .text("version", VBK_VERSION)
        .raw("options", optionsJson)
        .text("options_key", OptionsKey(optionsJson))
        .str();
}

// Here options is the key as a string, while in a run line it is the whole object. ReadOutcomes
// tells the lines apart by the field run, so an entry must not have one.
std::string EntryLine(const ReportEntry& e) {
    return ReportLine()
        .text("input", e.input)
        .text("output", e.output)
        .text("renamed_from", e.renamedFrom)
        .signedWhole("result", e.result)
        .text("reason", Describe(e.reason).token)
        .text("error", e.error)
        .fixed("pages", e.pages, 0)
        .fixed("seconds", e.seconds, 3)
        .whole("bytes", e.bytes)
        .whole("unmapped", e.unmapped)
        .whole("ocr_pages", e.ocrPages)
        .text("options", e.options)
        .str();
}

void RunTally::add(const ReportEntry& e) {
    // A failure adds to its reason's count and nothing else; its pages and bytes stay out of the
    // totals.
    if (e.result != 0) {
        ++failed;
        ++reasons[Refine(e.result, e.reason)];
        return;
    }
    ++converted;
    pages += e.pages;
    bytes += e.bytes;
    unmapped += e.unmapped;
}

ReportLine SummaryLine(const RunTally& t) {
    ReportLine byReason;
    // Going through kReasons gives the reasons a fixed order, and those that did not occur are
    // left out.
    for (Reason r : kReasons)
        if (const auto found = t.reasons.find(r); found != t.reasons.end())
            byReason.whole(Describe(r).token, found->second);
    // The chain ends in a reference to a temporary, so it is moved into the returned value.
    // Documents counts converted and failed, not skipped.
    return std::move(ReportLine()
                         .raw("summary", "true")
                         .whole("documents", t.converted + t.failed)
                         .whole("converted", t.converted)
                         .whole("failed", t.failed)
                         .raw("reasons", byReason.str())
                         .whole("skipped", t.skipped)
                         .whole("failed_earlier", t.failedEarlier)
                         .fixed("pages", t.pages, 0)
                         .whole("bytes", t.bytes)
                         .whole("unmapped", t.unmapped));
}

ReportFile::~ReportFile() {
    // Neither an unopened file (-1) nor standard output is closed.
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

bool ReportFile::open(const std::string& file, bool append, std::string& error) {
    if (file.empty()) return true;
    if (file == "-") {
        fd_ = STDOUT_FILENO;
        return true;
    }
    // Read too: an unfinished last line is found by reading back.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (fd_ < 0) {
        error = "cannot write the report '" + file + "': " + std::strerror(errno);
        return false;
    }
    if (append) dropUnfinishedLine();
    return true;
}

void ReportFile::line(const std::string& json) {
    if (fd_ < 0) return;
    // After one failed write nothing more is written, since a new line could run into a
    // half-written one; the rest is just counted.
    if (failed_) {
        ++lost_;
        return;
    }
    if (!WriteAll(fd_, json + "\n")) {
        failed_ = true;
        ++lost_;
        std::fprintf(stderr, "vbkbatch: the report cannot be written: %s\n", std::strerror(errno));
    }
}

// A line a killed run left unfinished would run into the next one.
void ReportFile::dropUnfinishedLine() {
    // A pipe has no size to seek to, so it is left as it is.
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size <= 0) return;
    off_t end = size;
    char c = 0;
    while (end > 0 && ::pread(fd_, &c, 1, end - 1) == 1 && c != '\n') --end;
    // end is now just past the last newline, or 0 without one: "abc\nxy" goes from 6 bytes to 4.
    // If the file cannot be cut, a newline closes the broken line, and the readers pass over it.
    if (end != size && ::ftruncate(fd_, end) != 0) WriteAll(fd_, "\n");
}

}  // namespace vbk::batch
