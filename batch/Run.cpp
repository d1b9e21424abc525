#include "batch/Batch.h"
#include "batch/Progress.h"

#include "core/ConversionCall.h"
#include "core/DocumentRun.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vbk::batch {

namespace {

constexpr std::size_t kListMax = std::size_t{1} << 30;

std::string Errno(int error) {
    return std::strerror(error);
}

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

bool ReadAllFrom(int fd, std::string& content) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > kListMax) {
            errno = EFBIG;
            return false;
        }
    }
}

bool ReadListFile(const std::string& file, std::string& content) {
    if (file == "-") return ReadAllFrom(STDIN_FILENO, content);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ReadAllFrom(fd, content);
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool NotOlder(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// The report: one line a document, written whole with one write each, so a
// run killed at any point leaves at most its last line unfinished.
class Report {
public:
    ~Report() {
        if (fd_ > STDERR_FILENO) ::close(fd_);
    }

    bool open(const std::string& file, bool append, std::string& error) {
        if (file.empty()) return true;
        if (file == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        // Read too: an unfinished last line is found by reading back.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
        if (fd_ < 0) {
            error = "cannot write the report '" + file + "': " + Errno(errno);
            return false;
        }
        if (append) dropUnfinishedLine();
        return true;
    }

    void line(const std::string& json) {
        if (fd_ < 0) return;
        if (failed_) {
            ++lost_;
            return;
        }
        if (!WriteAll(fd_, json + "\n")) {
            failed_ = true;
            ++lost_;
            std::fprintf(stderr, "vbkbatch: the report cannot be written: %s\n", Errno(errno).c_str());
        }
    }
    // Lines that did not reach the report (the summary among them).
    std::size_t lost() const { return lost_; }

private:
    // A line a killed run left unfinished would run into the next one.
    void dropUnfinishedLine() {
        const off_t size = ::lseek(fd_, 0, SEEK_END);
        if (size <= 0) return;
        off_t end = size;
        char c = 0;
        while (end > 0 && ::pread(fd_, &c, 1, end - 1) == 1 && c != '\n') --end;
        if (end != size && ::ftruncate(fd_, end) != 0) WriteAll(fd_, "\n");
    }

    int fd_ = -1;
    bool failed_ = false;
    std::size_t lost_ = 0;
};

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Planned {
    const Document* document;
    std::string output;
};

class BatchRun {
public:
    explicit BatchRun(const CommandLine& line) : line_(line) {}

    int run() {
        ConversionOptions options;
        ReadConsoleOptions(SettingsFilePath(), options);
        ApplyOverrides(line_, options);
        std::string error;
        if (!line_.passwordFile.empty() && !ReadPasswordFile(line_.passwordFile, options, error)) return usage(error);

        std::vector<std::string> inputs = line_.inputs;
        if (!line_.filesFrom.empty()) {
            std::string list;
            if (!ReadListFile(line_.filesFrom, list))
                return usage("cannot read the file list '" + line_.filesFrom + "': " + Errno(errno));
            for (std::string& path : SplitPathList(list, line_.nulSeparated)) inputs.push_back(std::move(path));
        }

        EarlierOutcomes earlier;
        if (!line_.resume.empty()) {
            std::string text;
            if (::access(line_.resume.c_str(), F_OK) == 0 && !ReadListFile(line_.resume, text))
                return usage("cannot read the report '" + line_.resume + "': " + Errno(errno));
            earlier = ReadOutcomes(text);
        }

        const std::string outFolder = WithTrailingSeparator(line_.outputFolder);
        if (!CreateFolderPath(outFolder)) return usage("cannot make the output folder '" + line_.outputFolder + "'");

        const std::string reportFile = line_.report.empty() ? line_.resume : line_.report;
        const bool append = !line_.resume.empty() && SameFile(reportFile, line_.resume);
        if (!report_.open(reportFile, append, error)) return usage(error);

        const Listing listing = ListDocuments(inputs);
        for (const auto& [folder, code] : listing.unreadable) failFolder(folder, code);

        // Names over the whole listing, before shards and skips: every shard and
        // every resumed run gives a document the same text file.
        const bool html = options.ProduceSimpleHTML != 0;
        RunOutputs names;
        std::vector<Planned> planned;
        for (const Document& document : listing.documents) {
            const std::string folder = outFolder + FolderPart(document.relative);
            const std::string output = OutputFileFor(document.path, names.reserve(document.path, folder, html), html);
            if (line_.shard && !InShard(document.relative, *line_.shard)) continue;
            if (earlier.converted.count(document.path) != 0 ||
                (!line_.retryFailed && earlier.failed.count(document.path) != 0) ||
                (line_.skipExisting && TextIsCurrent(document.path, output))) {
                ++skipped_;
                continue;
            }
            planned.push_back({&document, output});
        }

        progress_.start(line_.progress, planned.size());
        int exit = kExitOk;
        if (!planned.empty()) exit = convert(planned, options);
        progress_.stop();
        if (exit == kExitUsage) return exit;
        if (failed_ > 0) exit = kExitSomeFailed;
        summary(exit);
        // An incomplete report is a run not done as asked: what it lost would be
        // converted again on resume, or never known.
        if (report_.lost() > 0) {
            std::fprintf(stderr, "vbkbatch: the report is incomplete: %zu of its lines were not written\n",
                         report_.lost());
            return kExitUsage;
        }
        return exit;
    }

private:
    static std::string FolderPart(const std::string& relative) {
        const std::size_t slash = relative.rfind('/');
        return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    }

    static bool TextIsCurrent(const std::string& pdf, const std::string& text) {
        struct stat sp {}, st {};
        return ::stat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::stat(pdf.c_str(), &sp) == 0 &&
               NotOlder(st.st_mtim, sp.st_mtim);
    }

    int usage(const std::string& error) {
        std::fprintf(stderr, "vbkbatch: %s\n", error.c_str());
        return kExitUsage;
    }

    int convert(const std::vector<Planned>& planned, const ConversionOptions& options) {
        CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
        if (created.status != CreateStatus::Created)
            return usage("the conversion component PAGEMILL cannot be started" +
                         (created.detail.empty() ? std::string() : ": " + created.detail));
        std::set<std::string> folders;
        DocumentRunHooks hooks;
        hooks.prepare = [&](std::size_t i) {
            DocumentCall call;
            call.pdfPath = planned[i].document->path;
            call.outputFileName = planned[i].output;
            call.ownerPassword = options.MasterOwnerPassword;
            call.userPassword = options.MasterUserPassword;
            const std::size_t slash = call.outputFileName.rfind('/');
            const std::string folder = call.outputFileName.substr(0, slash + 1);
            // A folder that cannot be made fails its documents with the component's -3.
            if (folders.insert(folder).second) CreateFolderPath(folder);
            return call;
        };
        hooks.finished = [&](std::size_t, const DocumentCall& call, const DocumentAnswer& answer) {
            finished(call, answer);
        };
        if (ConvertDocuments(*created.object, planned.size(), options, hooks) == RunEnd::CallFailed) {
            progress_.stop();
            return usage("a call to the conversion component failed; documents not reported were not converted");
        }
        return kExitOk;
    }

    void finished(const DocumentCall& call, const DocumentAnswer& answer) {
        const double seconds = std::chrono::duration<double>(answer.took).count();
        const double pages = answer.pages > 0 ? answer.pages : 0;
        std::uint64_t bytes = 0;
        std::string error;
        if (answer.result == 0) {
            struct stat st {};
            if (::stat(call.outputFileName.c_str(), &st) == 0) bytes = static_cast<std::uint64_t>(st.st_size);
            ++converted_;
        } else {
            error = ResultMessage(answer.result);
            ++failed_;
            progress_.message("vbkbatch: " + call.pdfPath + ": " + error + " (" + std::to_string(answer.result) +
                              ")");
        }
        pages_ += pages;
        bytes_ += bytes;
        report_.line("{\"input\":" + JsonString(call.pdfPath) + ",\"output\":" + JsonString(call.outputFileName) +
                     ",\"result\":" + std::to_string(answer.result) + ",\"error\":" + JsonString(error) +
                     ",\"pages\":" + Number(pages, 0) + ",\"seconds\":" + Number(seconds, 3) +
                     ",\"bytes\":" + std::to_string(bytes) + "}");
        progress_.documentDone(answer.result == 0, pages);
    }

    void failFolder(const std::string& folder, int code) {
        const std::string error = "The folder cannot be read: " + Errno(code);
        ++failed_;
        std::fprintf(stderr, "vbkbatch: %s: %s\n", folder.c_str(), error.c_str());
        report_.line("{\"input\":" + JsonString(folder) + ",\"output\":\"\",\"result\":-2,\"error\":" +
                     JsonString(error) + ",\"pages\":0,\"seconds\":0.000,\"bytes\":0}");
    }

    void summary(int exit) {
        std::string shard = "null";
        if (line_.shard) shard = JsonString(std::to_string(line_.shard->index) + "/" + std::to_string(line_.shard->count));
        report_.line("{\"summary\":true,\"documents\":" + std::to_string(converted_ + failed_) +
                     ",\"converted\":" + std::to_string(converted_) + ",\"failed\":" + std::to_string(failed_) +
                     ",\"skipped\":" + std::to_string(skipped_) + ",\"pages\":" + Number(pages_, 0) +
                     ",\"seconds\":" + Number(progress_.elapsedSeconds(), 3) + ",\"bytes\":" +
                     std::to_string(bytes_) + ",\"shard\":" + shard + ",\"exit\":" + std::to_string(exit) + "}");
    }

    const CommandLine& line_;
    Report report_;
    Progress progress_;
    std::size_t converted_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    double pages_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace

int Main(const std::vector<std::string>& args) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "vbkbatch: %s\nTry 'vbkbatch --help' for more information.\n", parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.line.help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitOk;
    }
    if (parsed.line.version) {
        std::fputs(VersionText().c_str(), stdout);
        return kExitOk;
    }
    return BatchRun(parsed.line).run();
}

}  // namespace vbk::batch
