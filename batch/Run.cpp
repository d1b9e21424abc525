/*
 * Carries out the vbkbatch command: it gathers options, inputs and earlier outcomes, plans a text
 * file for each document, then converts what is left to do and reports it. BatchRun::run holds the
 * order of the steps, and planning and refusals come before the output folder is made or the
 * report opened. During conversion the component calls back into prepare and finished, which work
 * from the planned list. The results meet in tally_ and report_, which have no lock of their own,
 * so the callbacks that record must not overlap. Main chooses between this run, the report
 * command, help and version.
 */
#include "batch/Batch.h"
#include "batch/Claims.h"
#include "batch/Progress.h"
#include "batch/Report.h"

#include "core/ConversionCall.h"
#include "core/Cpus.h"
#include "core/DocumentRun.h"
#include "core/HostFolders.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/Registry.h"
#include "core/ServerLaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace vbk::batch {

namespace {

// The most bytes a file list or resumed report may hold, 1 GiB; beyond it reading fails with
// EFBIG.
constexpr std::size_t kListMax = std::size_t{1} << 30;

std::string Errno(int error) {
    return std::strerror(error);
}

bool ReadAllFrom(int fd, std::string& content) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content.append(buffer, static_cast<std::size_t>(n));
        // Tested after each block, so an endless input, a device for instance, ends in an error
        // and not in exhausted memory.
        if (content.size() > kListMax) {
            errno = EFBIG;
            return false;
        }
    }
}

// Appends a file, or standard input for -, to content. errno is carried over the close, because
// the callers put it in their messages.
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

// Device and inode decide, so another spelling of the path or a link still counts as the same
// file. Unequal names of which one does not exist are different files.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Equal times count as not older, so a text stamped in the same instant as its document is
// current.
bool NotOlder(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// One document to convert, as the callbacks see it. The pointer leads into the Listing in run,
// which must outlive the conversion.
struct Planned {
    const Document* document;
    std::string output;
    std::string renamedFrom;    // the name it was planned as, when another run holds that
    bool reconversion = false;  // converted before with other options
};

// Why a document of the listing is not converted by this run.
enum class Skip { None, OtherShard, ConvertedEarlier, FailedEarlier, OtherOptions, TextCurrent };

// These tokens appear in the dry run's output, both on a document's line and as keys of the skip
// counts.
const char* SkipToken(Skip skip) {
    switch (skip) {
        case Skip::None: return "";
        case Skip::OtherShard: return "other-shard";
        case Skip::ConvertedEarlier: return "converted-earlier";
        case Skip::FailedEarlier: return "failed-earlier";
        case Skip::OtherOptions: return "other-options";
        case Skip::TextCurrent: return "text-current";
    }
    return "";
}

// A document with its text file and the decision about it. Every listed document gets one, skipped
// or not, so that a dry run can show them all.
struct Plan {
    const Document* document;
    std::string output;
    Skip skip = Skip::None;
    bool reconversion = false;
    std::string renamedFrom;
};

// One run from settings to exit status. It keeps a reference to the command line, which must
// outlive it. progress_ takes its start time when the object is made, so the seconds in the
// summary include listing and planning.
class BatchRun {
public:
    explicit BatchRun(const CommandLine& line) : line_(line) {}

    // Returns the exit status. Whatever goes wrong before the conversion returns through usage,
    // and nothing is converted then.
    int run() {
        ConversionOptions options;
        ReadConsoleOptions(SettingsFilePath(), options);
        // Command line values are applied after the settings file so that they win over it.
        ApplyOverrides(line_, options);
        std::string error;
        if (!line_.passwordFile.empty() && !ReadPasswordFile(line_.passwordFile, options, error)) return usage(error);
        // The key must be taken after the last change to the options; it is compared with earlier
        // runs and stored with each text.
        optionsJson_ = OptionsJson(options);
        optionsKey_ = OptionsKey(optionsJson_);

        std::vector<std::string> inputs = line_.inputs;
        if (!line_.filesFrom.empty()) {
            std::string list;
            if (!ReadListFile(line_.filesFrom, list))
                return usage("cannot read the file list '" + line_.filesFrom + "': " + Errno(errno));
            // Listed paths follow those given as arguments. The order matters, since names are
            // reserved in the order of the listing.
            for (std::string& path : SplitPathList(list, line_.nulSeparated)) inputs.push_back(std::move(path));
        }

        EarlierOutcomes earlier;
        if (!line_.resume.empty()) {
            std::string text;
            // A report that does not exist yet is no error: the outcomes stay empty and everything
            // is converted, so the same command can start a run and resume it.
            if (::access(line_.resume.c_str(), F_OK) == 0 && !ReadListFile(line_.resume, text))
                return usage("cannot read the report '" + line_.resume + "': " + Errno(errno));
            earlier = ReadOutcomes(text);
        }

        Listing listing = ListDocuments(inputs);
        if (!line_.relativeTo.empty() && !RelativeTo(line_.relativeTo, listing, error)) return usage(error);
        const std::string outFolder = WithTrailingSeparator(line_.outputFolder);
        std::vector<Plan> plans = PlanRun(listing, outFolder, options, earlier);
        // A dry run leaves before the output folder is made, the report opened or a claim
        // committed. It still asks for the names, so it shows the renamed ones.
        if (line_.dryRun) {
            OutputClaims claims;
            if (!claims.open(outFolder, false, error)) return usage(error);
            ClaimNames(claims, plans);
            return dryRun(listing, plans);
        }
        // Refused before anything is created, so a resume with the wrong options changes neither
        // the folder nor the report.
        if (const std::string refused = RefuseChangedOptions(plans, earlier); !refused.empty()) return usage(refused);

        if (!CreateFolderPath(outFolder)) return usage("cannot make the output folder '" + line_.outputFolder + "'");
        {
            // Names are claimed and committed before the first document is converted, and the
            // claims object is gone before that long part begins.
            OutputClaims claims;
            if (!claims.open(outFolder, true, error)) return usage(error);
            ClaimNames(claims, plans);
            if (!claims.commit(error)) return usage(error);
        }
        // Without a report of its own, a resumed run carries on in the report it resumes.
        const std::string reportFile = line_.report.empty() ? line_.resume : line_.report;
        // Appending is for the resumed report alone; any other existing file is emptied by open.
        // Comparing files and not names keeps a second spelling of the resumed report from wiping
        // it.
        const bool append = !line_.resume.empty() && SameFile(reportFile, line_.resume);
        if (!report_.open(reportFile, append, error)) return usage(error);
        // This line comes before the entries, because ReadOutcomes applies a run's key to the
        // lines below it.
        report_.line(RunLine(optionsJson_));
        // Each unreadable folder becomes a failed entry, so the run ends with the status for
        // failures even if every document is converted.
        for (const auto& [folder, code] : listing.unreadable) failFolder(folder, code);

        std::vector<Planned> planned;
        for (const Plan& plan : plans) {
            // Documents of other shards belong to other runs and are not even counted as skipped
            // here.
            if (plan.skip == Skip::OtherShard) continue;
            if (plan.skip != Skip::None) {
                ++tally_.skipped;
                if (plan.skip == Skip::FailedEarlier) ++tally_.failedEarlier;  // still failed: the exit status says so
                continue;
            }
            planned.push_back({plan.document, plan.output, plan.renamedFrom, plan.reconversion});
        }

        progress_.start(line_.progress, planned.size(), line_.progressInterval);
        int exit = kExitOk;
        // With nothing left to convert the component is not started at all.
        if (!planned.empty()) exit = convert(planned, options);
        progress_.stop();
        // When the component could not be started or a call to it failed, the report ends without
        // a summary line.
        if (exit == kExitUsage) return exit;
        if (tally_.failed > 0 || tally_.failedEarlier > 0) exit = kExitSomeFailed;
        summary(exit);
        // An incomplete report is a run not done as asked: what it lost would be
        // converted again on resume, or never known.
        if (report_.lost() > 0) {
            std::fprintf(stderr, "vbkbatch: the report is incomplete: %zu of its lines were not written\n",
                         report_.lost());
            // This status replaces the one already written in the summary, even when every
            // document was converted.
            return kExitUsage;
        }
        return exit;
    }

private:
    // Names over the whole listing, before shards and skips: every shard and
    // every resumed run gives a document the same text file.
    std::vector<Plan> PlanRun(const Listing& listing, const std::string& outFolder, const ConversionOptions& options,
                              const EarlierOutcomes& earlier) const {
        const bool html = options.ProduceSimpleHTML != 0;
        RunOutputs names;
        std::vector<Plan> plans;
        for (const Document& document : listing.documents) {
            Plan plan{&document, "", Skip::None, false, ""};
            const std::string folder = outFolder + FolderPart(document.relative);
            // A name is reserved even for documents that are skipped below. Leaving them out would
            // give their names to later documents, and the shards would disagree.
            plan.output = OutputFileFor(document.path, names.reserve(document.path, folder, html), html);
            const auto with = earlier.convertedWith.find(document.path);
            // The first case that holds decides: shard, earlier success, earlier failure, then the
            // text on disk. An earlier success never reaches the last test, so a reconversion is
            // not stopped by a text that looks current.
            if (line_.shard && !InShard(document.relative, *line_.shard)) {
                plan.skip = Skip::OtherShard;
            } else if (with != earlier.convertedWith.end()) {
                // An empty key means the earlier report did not record the options; such a
                // document counts as converted and is not made again.
                plan.reconversion = !with->second.empty() && with->second != optionsKey_;
                if (!plan.reconversion)
                    plan.skip = Skip::ConvertedEarlier;
                else if (!line_.reconvertChanged)
                    plan.skip = Skip::OtherOptions;
            } else if (!line_.retryFailed && earlier.failed.count(document.path) != 0) {
                // With --retry-failed this case is passed by, and the document may still be
                // skipped below if its text is current.
                plan.skip = Skip::FailedEarlier;
            } else if (line_.skipExisting && TextIsCurrent(document.path, plan.output, optionsKey_)) {
                plan.skip = Skip::TextCurrent;
            }
            plans.push_back(std::move(plan));
        }
        return plans;
    }

    // Runs after planning, since skipped documents need no claim. A claim may return another name
    // when the planned one is taken; the planned one is then kept in renamedFrom for the report.
    static void ClaimNames(OutputClaims& claims, std::vector<Plan>& plans) {
        for (Plan& plan : plans) {
            if (plan.skip != Skip::None) continue;
            const std::string claimed = claims.claim(plan.document->path, plan.output);
            // exchange puts the claimed name into output and hands back the planned one.
            if (claimed != plan.output) plan.renamedFrom = std::exchange(plan.output, claimed);
        }
    }

    // Resumed with other options, a run would leave texts of two kinds beside one report.
    std::string RefuseChangedOptions(const std::vector<Plan>& plans, const EarlierOutcomes& earlier) const {
        // Returns the message that stops the run, or "" to go ahead. It counts the plans marked
        // OtherOptions, which PlanRun sets when --reconvert-changed is not given.
        std::size_t changed = 0;
        std::string before;
        for (const Plan& plan : plans)
            if (plan.skip == Skip::OtherOptions) {
                ++changed;
                // One example is enough for the message, so the options come from the first such
                // document. The lookup with at cannot miss, as that mark is set on documents found
                // in convertedWith.
                if (before.empty())
                    before = earlier.optionsOf.count(earlier.convertedWith.at(plan.document->path))
                                 ? earlier.optionsOf.at(earlier.convertedWith.at(plan.document->path))
                                 : "(not recorded)";
            }
        if (changed == 0) return "";
        return std::to_string(changed) + " documents in '" + line_.resume +
               "' were converted with other options: " + before + ", not " + optionsJson_ +
               ". Give the options they were converted with, or --reconvert-changed to convert them again with these";
    }

    // The slash stays on, so the result can be put between folder and file name: "a/b.pdf" gives
    // "a/", and "b.pdf" gives "".
    static std::string FolderPart(const std::string& relative) {
        const std::size_t slash = relative.rfind('/');
        return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    }

    // Not older than its document, and made with these options: the key in its
    // attribute; on a file system that holds no attributes, the time alone.
    static bool TextIsCurrent(const std::string& pdf, const std::string& text, const std::string& key) {
        struct stat sp {
        }, st{};
        if (::stat(text.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::stat(pdf.c_str(), &sp) != 0 ||
            !NotOlder(st.st_mtim, sp.st_mtim))
            return false;
        char stored[64];
        // The key has 16 characters; a longer foreign value does not fit, getxattr fails, and the
        // text counts as not current.
        const ssize_t n = ::getxattr(text.c_str(), kOptionsAttribute, stored, sizeof stored);
        // ENOTSUP means the file system holds no attributes, so the time decides. Other errors, a
        // missing attribute among them, mean the text was not shown to be made with these options,
        // and it is converted again.
        if (n < 0) return errno == ENOTSUP;
        return std::string(stored, static_cast<std::size_t>(n)) == key;
    }

    // Prints the plan as JSON lines in the manner of a report, with no result field, so it cannot
    // be mistaken for outcomes. Everything is gathered in out and written at the end.
    int dryRun(const Listing& listing, const std::vector<Plan>& plans) {
        std::string out;
        // Without a shard the list has one slot that stays 0, and the summary prints null in its
        // place.
        std::vector<std::uint64_t> shardSizes(line_.shard ? line_.shard->count : 1, 0);
        std::map<std::string, std::uint64_t> skips;
        std::uint64_t convert = 0;
        for (const auto& [folder, code] : listing.unreadable)
            out += ReportLine().text("input", folder).text("skip", "folder-unreadable").str() + "\n";
        for (const Plan& plan : plans) {
            ReportLine line;
            line.text("input", plan.document->path).text("output", plan.output).text("renamed_from", plan.renamedFrom);
            if (line_.shard) {
                const std::uint32_t shard = ShardOf(plan.document->relative, line_.shard->count);
                // Sizes are counted over the whole listing, skipped documents included, so they
                // show how evenly the documents are shared out. ShardOf has to return less than
                // count, as it is used as an index.
                ++shardSizes[shard];
                line.whole("shard", shard);
            }
            line.text("skip", SkipToken(plan.skip));
            out += line.str() + "\n";
            if (plan.skip == Skip::None)
                ++convert;
            else
                ++skips[SkipToken(plan.skip)];
        }
        ReportLine bySkip;
        for (const auto& [token, n] : skips) bySkip.whole(token.c_str(), n);
        std::string sizes;
        for (std::uint64_t n : shardSizes) sizes += (sizes.empty() ? "" : ",") + std::to_string(n);
        // Documents counts the plans; the unreadable folders have lines above but are not among
        // them.
        out += ReportLine()
                   .raw("summary", "true")
                   .raw("dry_run", "true")
                   .whole("documents", plans.size())
                   .whole("convert", convert)
                   .raw("skip", bySkip.str())
                   .raw("shards", line_.shard ? "[" + sizes + "]" : "null")
                   .raw("options", optionsJson_)
                   .str() +
               "\n";
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
            return usage("the plan cannot be written: " + Errno(errno));
        return kExitOk;
    }

    // Prints the error and returns the status, so a caller can stop with a single return.
    int usage(const std::string& error) {
        std::fprintf(stderr, "vbkbatch: %s\n", error.c_str());
        return kExitUsage;
    }

    // Sets the limits, starts the component and hands it the planned documents. Its status says
    // whether the component worked; failed documents are counted in tally_ and judged by run.
    int convert(const std::vector<Planned>& planned, const ConversionOptions& options) {
        LimitOverrides limits;
        if (line_.timeoutSeconds) limits.documentTimeout = std::chrono::seconds(*line_.timeoutSeconds);
        // Widened before the shift, because 4096 MiB is already 2^32 bytes and would overflow 32
        // bits.
        if (line_.maxMemoryMiB) limits.memoryLimit = static_cast<std::uint64_t>(*line_.maxMemoryMiB) << 20;
        SetLimitOverrides(limits);
        // The limits, the folder and the CPU count are set before the component is created below.
        SetHostWriteFolders({WithTrailingSeparator(line_.outputFolder)});
        if (line_.jobs) LimitCpus(*line_.jobs);
        // Planned before the first host starts, so it starts with its share of the CPUs.
        DocumentsInFlight(planned.size());
        CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
        if (created.status != CreateStatus::Created)
            return usage("the conversion component PAGEMILL cannot be started" +
                         (created.detail.empty() ? std::string() : ": " + created.detail));
        // Remembers the folders already tried, so a folder shared by many documents is made once.
        // The hooks capture this and the other locals by reference, so they must not be called
        // after convert returns.
        std::set<std::string> folders;
        DocumentRunHooks hooks;
        // Fills in the call for document i; the same index finds its plan again in finished.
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
        hooks.details = true;
        hooks.finished = [&](std::size_t i, const DocumentCall& call, const DocumentAnswer& answer) {
            finished(call, answer, planned[i]);
        };
        if (ConvertDocuments(*created.object, planned.size(), options, hooks) == RunEnd::CallFailed) {
            // Stopping first leaves the progress line finished, so the error starts on a line of
            // its own. The stop in run then does nothing.
            progress_.stop();
            return usage("a call to the conversion component failed; documents not reported were not converted");
        }
        return kExitOk;
    }

    // Turns one answer into a report entry, then records it before counting it as done. A success
    // also stores the options key with the text, which TextIsCurrent reads in a later run.
    void finished(const DocumentCall& call, const DocumentAnswer& answer, const Planned& planned) {
        ReportEntry entry;
        entry.renamedFrom = planned.renamedFrom;
        entry.input = call.pdfPath;
        entry.output = call.outputFileName;
        entry.result = answer.result;
        entry.reason = Refine(answer.result, answer.reason);
        entry.seconds = std::chrono::duration<double>(answer.took).count();
        // A count below zero is taken as 0, so it cannot lower the totals.
        entry.pages = answer.pages > 0 ? answer.pages : 0;
        entry.unmapped = answer.unmapped;
        entry.ocrPages = static_cast<std::uint64_t>(answer.pagesRead);
        if (answer.result == 0) {
            struct stat st {};
            // If the size cannot be read, bytes stays 0 and the document still counts as
            // converted.
            if (::stat(call.outputFileName.c_str(), &st) == 0) entry.bytes = static_cast<std::uint64_t>(st.st_size);
            // Failed entries keep an empty options key; ReadOutcomes uses the key of successes
            // alone.
            entry.options = optionsKey_;
            ::setxattr(call.outputFileName.c_str(), kOptionsAttribute, optionsKey_.data(), optionsKey_.size(), 0);
        } else {
            // The text of other options would stand beside a report that says failed.
            if (planned.reconversion) ::unlink(call.outputFileName.c_str());
            entry.error = ResultMessage(answer.result);
            // It goes through progress_ so that it does not land in the middle of the progress
            // line.
            progress_.message("vbkbatch: " + call.pdfPath + ": " + Describe(entry.reason).token + ": " + entry.error +
                              " (" + std::to_string(answer.result) + ")");
        }
        record(entry);
        progress_.documentDone(answer.result == 0, entry.pages);
    }

    // Runs before the progress line starts, so it prints directly. It does not call documentDone
    // either, since folders are not in the total, and counting them would upset the time left.
    void failFolder(const std::string& folder, int code) {
        ReportEntry entry;
        entry.input = folder;
        entry.result = Code(ConvertResult::CannotOpen);
        entry.reason = code == ENOENT || code == ENOTDIR ? Reason::Missing : Reason::Unreadable;
        entry.error = "The folder cannot be read: " + Errno(code);
        std::fprintf(stderr, "vbkbatch: %s: %s: %s\n", folder.c_str(), Describe(entry.reason).token,
                     entry.error.c_str());
        record(entry);
    }

    // The one place where an entry is counted and written, which keeps the summary in step with
    // the lines above it.
    void record(const ReportEntry& entry) {
        tally_.add(entry);
        report_.line(EntryLine(entry));
    }

    // Called after the last entry is recorded, with the final status, which is written into the
    // line too.
    void summary(int exit) {
        std::string shard = "null";
        if (line_.shard)
            shard = JsonString(std::to_string(line_.shard->index) + "/" + std::to_string(line_.shard->count));
        report_.line(SummaryLine(tally_)
                         .fixed("seconds", progress_.elapsedSeconds(), 3)
                         .raw("shard", shard)
                         .signedWhole("exit", exit)
                         .str());
    }

    const CommandLine& line_;
    std::string optionsJson_, optionsKey_;
    ReportFile report_;
    Progress progress_;
    RunTally tally_;
};

}  // namespace

int Main(const std::vector<std::string>& args) {
    // The word report selects the other command when it comes first; anywhere later it is left to
    // the normal parsing.
    if (!args.empty() && args.front() == "report") return ReportMain({args.begin() + 1, args.end()});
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
    // parsed lives until run returns, as the BatchRun needs, since it refers to its line and does
    // not copy it.
    return BatchRun(parsed.line).run();
}

}  // namespace vbk::batch
