/*
 * Turns the argument list into a CommandLine or one error text, and builds the help from the same
 * option table. getopt_long walks the arguments over a merged list: the fixed options, then the
 * conversion flags of FlagOptions(), whose codes carry their row number. Fixed options fill fields
 * of the CommandLine, while conversion flags are queued as overrides that ApplyOverrides() later
 * writes over the loaded settings. Checks that involve several options wait until all arguments
 * are read, so the order in which options are given does not matter to them. Passwords come from a
 * file, read by a separate call.
 */
#include "batch/Batch.h"

#include "core/Paths.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace vbk::batch {

namespace {

// Codes for options without a short letter. They start at 256, above every character code, so they
// cannot collide with 'o' or 'T' in the switch of ParseCommandLine(), and they must stay below
// kFirstOptionFlag.
enum LongOnly : int {
    kReport = 256,
    kResume,
    kRetryFailed,
    kSkipExisting,
    kShard,
    kProgress,
    kNoProgress,
    kPasswordFile,
    // Limits, dry runs and names across runs.
    kTimeout,
    kMaxMemory,
    kReconvertChanged,
    kDryRun,
    kRelativeTo,
    kProgressInterval,
    kJobs,
};

// The conversion flags come from the option table: two codes a row of
// FlagOptions() from here, the second for --no-NAME.
constexpr int kFirstOptionFlag = 1024;

// Each flag pointer is null, which makes getopt_long return the last member as its result. An
// option that also has a short letter uses that letter here, so one case serves both spellings.
const option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"files-from", required_argument, nullptr, 'T'},
    {"null", no_argument, nullptr, '0'},
    {"report", required_argument, nullptr, kReport},
    {"resume", required_argument, nullptr, kResume},
    {"retry-failed", no_argument, nullptr, kRetryFailed},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"shard", required_argument, nullptr, kShard},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"password-file", required_argument, nullptr, kPasswordFile},
    // Limits, dry runs and names across runs.
    {"timeout", required_argument, nullptr, kTimeout},
    {"max-memory", required_argument, nullptr, kMaxMemory},
    {"reconvert-changed", no_argument, nullptr, kReconvertChanged},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"relative-to", required_argument, nullptr, kRelativeTo},
    {"progress-interval", required_argument, nullptr, kProgressInterval},
    {"jobs", required_argument, nullptr, kJobs},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number without sign, at most max.
bool ParseCount(const std::string& text, long max, long& value) {
    // Ten digits are enough for UINT32_MAX (4294967295) and too few to overflow a 64-bit long, so
    // strtol needs no errno check. The digit test also refuses the signs and leading blanks that
    // strtol would take.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    // value is already written when the number is too large, so callers must use it only after a
    // true result.
    return value <= max;
}

// "3/8" gives index 3 and count 8. "/8", "3/" and "3/0" fail the first check, "8/8" the second.
// shard is written only on success, and a count of at least 1 is what lets the shard functions
// divide by it.
bool ParseShard(const std::string& text, Shard& shard, std::string& error) {
    const std::size_t slash = text.find('/');
    long k = 0, n = 0;
    if (slash == std::string::npos || !ParseCount(text.substr(0, slash), UINT32_MAX, k) ||
        !ParseCount(text.substr(slash + 1), UINT32_MAX, n) || n < 1) {
        error = "--shard wants K/N, two whole numbers with N at least 1: '" + text + "'";
        return false;
    }
    if (k >= n) {
        error = "--shard " + text + ": shards are numbered 0 to N-1";
        return false;
    }
    shard = {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n)};
    return true;
}

// Reads one page or a range, with 0 standing for a side left open: "5" gives 5 and 5, "3-" gives 3
// and 0, "-7" gives 0 and 7. A typed 0 is refused, so it cannot be mistaken for an open side. "-"
// alone and a falling range such as "7-3" fail too.
bool ParsePages(const std::string& text, std::pair<std::int32_t, std::int32_t>& pages) {
    const std::size_t dash = text.find('-');
    long first = 0, last = 0;
    if (dash == std::string::npos) {
        if (!ParseCount(text, INT32_MAX, first) || first < 1) return false;
        last = first;
    } else {
        // The split is at the first dash, so in "1-2-3" the second part is "2-3", which
        // ParseCount() refuses for its dash.
        const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
        if (a.empty() && b.empty()) return false;
        if (!a.empty() && (!ParseCount(a, INT32_MAX, first) || first < 1)) return false;
        if (!b.empty() && (!ParseCount(b, INT32_MAX, last) || last < 1)) return false;
        if (!a.empty() && !b.empty() && last < first) return false;
    }
    pages = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    return true;
}

// kOptions, then the option table's conversion flags.
const std::vector<option>& LongOptions() {
    // Built on the first call and kept for the life of the program, since getopt_long works with
    // pointers into the list and the error messages look names up in it by index.
    static const std::vector<option> all = [] {
        std::vector<option> list;
        for (const option* o = kOptions; o->name != nullptr; ++o) list.push_back(*o);
        // A deque does not move its elements when it grows at the end. In a vector, growth would
        // move the strings, and the c_str() pointers of short names already handed to the list
        // would dangle.
        static std::deque<std::string> negated;  // "no-NAME", kept where getopt can see it
        for (std::size_t i = 0; i < FlagOptions().size(); ++i) {
            const OptionFlag& flag = FlagOptions()[i]->flag;
            // Row 3 gets 1024 + 6 = 1030, and its negative form 1031. Flags that are not switches
            // leave their odd code unused, which keeps the row number recoverable by halving.
            const int code = kFirstOptionFlag + 2 * static_cast<int>(i);
            const bool isSwitch = flag.kind == FlagKind::Switch;
            list.push_back({flag.name, isSwitch ? no_argument : required_argument, nullptr, code});
            if (!isSwitch) continue;
            const char* negative = negated.emplace_back(std::string("no-") + flag.name).c_str();
            list.push_back({negative, no_argument, nullptr, code + 1});
        }
        // getopt_long finds the end of the list by this all-null entry; the loop above stops
        // before the one in kOptions, so it has to be added here.
        list.push_back({nullptr, 0, nullptr, 0});
        return list;
    }();
    return all;
}

// One conversion flag of the option table, as its row says it is read.
bool TakeOptionFlag(int code, const std::string& value, CommandLine& line, std::string& error) {
    // Undoes the numbering of LongOptions(): codes 1030 and 1031 both give (code - 1024) / 2 = 3.
    // The code must come from that list, as the index is not checked.
    const OptionDescriptor& option = *FlagOptions()[static_cast<std::size_t>(code - kFirstOptionFlag) / 2];
    const OptionFlag& flag = option.flag;
    // Queues the number instead of setting it, because the settings it must win over are not at
    // hand here. It returns true so that a case can end with it.
    auto take = [&](const OptionDescriptor& row, std::int64_t number) {
        line.overrides.emplace_back(&row, number);
        return true;
    };
    switch (flag.kind) {
        // An even code is the plain flag, an odd one its --no- form. flag.given is the value the
        // plain flag stores, so a switch with given 0 stores 0 for --NAME and 1 for --no-NAME.
        case FlagKind::Switch: return take(option, (code - kFirstOptionFlag) % 2 == 0 ? flag.given : 1 - flag.given);
        case FlagKind::Choice:
            // Words are compared without regard to case; one that matches no row entry falls
            // through to the error below.
            for (const FlagWord& word : flag.words)
                if (strcasecmp(value.c_str(), word.word) == 0) return take(option, word.value);
            break;
        case FlagKind::Count: {
            long number = 0;
            // A row with a 16-bit field is capped at 32767, so the number cannot be cut short when
            // it is stored there; other rows go up to 2147483647.
            if (ParseCount(value, option.number16 != nullptr ? INT16_MAX : INT32_MAX, number))
                return take(option, number);
            break;
        }
        case FlagKind::Range: {
            std::pair<std::int32_t, std::int32_t> range;
            if (!ParsePages(value, range)) break;
            // One flag fills two rows: the first page goes to this row, the last to the row whose
            // key is rangeEnd. "5" therefore queues 5 for both, and "3-" queues 3 and 0.
            take(option, range.first);
            return take(FindOptionKey(flag.rangeEnd), range.second);
        }
        case FlagKind::None: break;
    }
    // Reached by every case that broke out above without taking a value; the wording of what is
    // wanted comes from the flag's row.
    error = std::string("--") + flag.name + " wants " + flag.wants + ": '" + value + "'";
    return false;
}

// A line of --help: the flags, then the text from the help column on (on a
// line of their own when the flags reach it).
std::string HelpLine(const std::string& flags, const std::string& text) {
    constexpr std::size_t kColumn = 29;
    std::string line = "      " + flags;
    // At least two blanks must separate flags and text. "--jobs=N" makes a line of 14, padded by
    // 15 to column 29; flags longer than 21 characters push the text to a new line, indented by
    // 29.
    line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ') : "\n" + std::string(kColumn, ' ');
    return line + text + "\n";
}

// Walks the same FlagOptions() rows as LongOptions(), so a flag added to the table is parsed and
// documented without a change here.
std::string ConversionFlagsHelp() {
    std::string help;
    for (const OptionDescriptor* option : FlagOptions()) {
        const OptionFlag& flag = option->flag;
        const std::string name = std::string("--") + flag.name;
        help +=
            HelpLine(flag.kind == FlagKind::Switch ? name + ", --no-" + flag.name : name + "=" + flag.value, flag.help);
    }
    return help;
}

}  // namespace

// Does not print or exit: the caller gets either an empty error and the line, or an error with the
// line filled as far as parsing came. It uses getopt's global state, so two calls must not run at
// the same time.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.emplace_back("vbkbatch");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // getopt takes writable char pointers and may reorder them. They point into storage, which
    // must not change from here on, as its strings would move or be replaced under argv.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    optind = 0;  // glibc: start afresh, so the parser can run more than once
    // Silences getopt's own messages; the errors are worded below and returned to the caller.
    opterr = 0;
    auto fail = [&](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };
    for (;;) {
        int index = -1;
        const std::vector<option>& options = LongOptions();
        // The leading colon makes a missing value come back as ':' and not as '?', so the two
        // errors can be told apart. index is reset for each pass and stays -1 for short options.
        const int c = getopt_long(argc, argv.data(), ":o:T:0hV", options.data(), &index);
        if (c == -1) break;
        const std::string value = optarg != nullptr ? optarg : "";
        if (index >= 0) {
            // Written in full: "--password x" must not pass for --password-file.
            const char* given = optarg != nullptr && optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            // getopt also accepts unique shortened names, so the name as typed is compared with
            // the full one. With "--report=r.json" the '=' is at 8 and 6 characters are taken,
            // "report"; without '=' the count is huge and substr runs to the end.
            const std::string name = std::string(given).substr(2, std::string(given).find('=') - 2);
            if (name != options[static_cast<std::size_t>(index)].name) return fail("unknown option '--" + name + "'");
        }
        // Conversion flags are handled before the switch, since their codes depend on the table
        // and have no case of their own.
        if (c >= kFirstOptionFlag) {
            std::string error;
            if (!TakeOptionFlag(c, value, line, error)) return fail(error);
            continue;
        }
        long number = 0;
        switch (c) {
            case 'o': line.outputFolder = value; break;
            case 'T': line.filesFrom = value; break;
            case '0': line.nulSeparated = true; break;
            case 'h': line.help = true; break;
            case 'V': line.version = true; break;
            case kReport: line.report = value; break;
            case kResume: line.resume = value; break;
            case kRetryFailed: line.retryFailed = true; break;
            case kSkipExisting: line.skipExisting = true; break;
            // A repeated --shard replaces the earlier one, as with the other options that take one
            // value.
            case kShard: {
                Shard shard;
                std::string error;
                if (!ParseShard(value, shard, error)) return fail(error);
                line.shard = shard;
                break;
            }
            case kProgress: line.progress = ProgressMode::Always; break;
            case kNoProgress: line.progress = ProgressMode::Never; break;
            case kPasswordFile: line.passwordFile = value; break;
            // Limits, dry runs and names across runs.
            case kTimeout:
                // The bound is seven days, 7 * 86400 = 604800 seconds. Zero is refused here,
                // unlike for --max-memory, where it means no limit.
                if (!ParseCount(value, 7 * 86'400, number) || number < 1)
                    return fail("--timeout wants a whole number of seconds, 1 to 604800: '" + value + "'");
                line.timeoutSeconds = number;
                break;
            case kMaxMemory:
                if (!ParseCount(value, 1 << 30, number))
                    return fail("--max-memory wants a whole number of MiB (0 = no limit): '" + value + "'");
                line.maxMemoryMiB = number;
                break;
            case kReconvertChanged: line.reconvertChanged = true; break;
            case kDryRun: line.dryRun = true; break;
            case kRelativeTo: line.relativeTo = value; break;
            case kProgressInterval: {
                char* end = nullptr;
                const double seconds = std::strtod(value.c_str(), &end);
                // strtod alone would also take "1e3", "0x10", "inf" and a sign; the character test
                // limits the value to digits and points. The range is written as a negation so
                // that a NaN would fail as well.
                if (value.empty() || *end != '\0' || !(seconds >= 0.05 && seconds <= 86'400) ||
                    value.find_first_not_of("0123456789.") != std::string::npos)
                    return fail("--progress-interval wants seconds, 0.05 to 86400: '" + value + "'");
                // Adding 0.5 rounds to the nearest millisecond where the cast would cut off:
                // 0.0625 seconds is 62.5, plus 0.5 is 63.
                line.progressInterval = std::chrono::milliseconds(static_cast<long>(seconds * 1000 + 0.5));
                break;
            }
            case kJobs:
                if (!ParseCount(value, INT32_MAX, number) || number == 0)
                    return fail("--jobs wants a whole number of CPUs, at least 1: '" + value + "'");
                line.jobs = static_cast<unsigned>(number);
                break;
            case ':': return fail("option '" + std::string(argv[optind - 1]) + "' needs a value");
            // getopt returns '?' for an unknown name, for a shortened one that fits several
            // options and for a value given to an option that takes none.
            default: {
                const std::string given = argv[optind - 1];
                if (given.rfind("--", 0) != 0)
                    return fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
                const std::string name = given.substr(0, given.find('='));
                // A known name that differs from the argument had "=value" attached: for
                // "--help=x" the name is "--help", which is in the list, so the message speaks of
                // the value and not of an unknown option.
                for (const option& o : options)
                    if (o.name != nullptr && name == std::string("--") + o.name && name != given)
                        return fail("option '" + name + "' takes no value");
                return fail("unknown option '" + name + "'");
            }
        }
    }
    // getopt_long moves the arguments that are not options behind the others as it goes, so from
    // optind on only inputs are left, including those after "--".
    for (int i = optind; i < argc; ++i) line.inputs.emplace_back(argv[i]);
    // Comes before the checks for required options, so that "vbkbatch --help" works without an
    // output folder or input. Errors found while reading the options have already been returned.
    if (line.help || line.version) return parsed;
    if (line.outputFolder.empty()) return fail("no output folder: give one with -o OUTDIR");
    if (line.inputs.empty() && line.filesFrom.empty())
        return fail("no input: give PDF files or folders, or --files-from FILE");
    if (line.nulSeparated && line.filesFrom.empty()) return fail("-0 only goes with --files-from");
    if (line.retryFailed && line.resume.empty()) return fail("--retry-failed only goes with --resume");
    if (line.reconvertChanged && line.resume.empty()) return fail("--reconvert-changed only goes with --resume");
    return parsed;
}

// Reads through to the end instead of stopping at the first match, so "--NAME --no-NAME" answers
// with the second. This agrees with ApplyOverrides(), where a later value overwrites an earlier
// one.
std::optional<std::int64_t> CommandLine::given(const std::string& key) const {
    std::optional<std::int64_t> last;
    for (const auto& [option, value] : overrides)
        if (key == option->key) last = value;
    return last;
}

void ApplyOverrides(const CommandLine& line, ConversionOptions& options) {
    // The order of the command line has to be kept here: for a flag given twice, the last value
    // must be the one that stays.
    for (const auto& [option, value] : line.overrides) SetNumber(*option, options, value);
}

bool ReadPasswordFile(const std::string& file, ConversionOptions& options, std::string& error) {
    std::string content;
    // Cleared first so that a failure without a system error does not report a stale reason; the
    // message then ends after the file name.
    errno = 0;
    if (!ReadRegularFile(file, 64 * 1024, content)) {
        error = "cannot read the password file '" + file + "'" +
                (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
        return false;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Stops after two lines, so further ones are ignored. With "<=" an empty file still gives one
    // empty line, and "abc" with a line end gives "abc" and an empty owner password.
    while (start <= content.size() && lines.size() < 2) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string l = content.substr(start, end - start);
        // Drops a single CR, for files with CRLF line ends. Blanks are kept, as they may be part
        // of a password.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        start = end + 1;
    }
    // Both passwords are set each time, so one already in options is replaced, by an empty one if
    // its line is missing.
    options.MasterUserPassword = lines.size() > 0 ? lines[0] : "";
    options.MasterOwnerPassword = lines.size() > 1 ? lines[1] : "";
    return true;
}

std::string VersionText() {
    return std::string("vbkbatch (Verbatik) ") + VBK_VERSION + "\n";
}

const std::string& HelpText() {
    // Put together once, on the first call, because the conversion flags in the middle come from
    // the option table.
    static const std::string text =
        std::string() +
        "Usage: vbkbatch [OPTION]... INPUT... -o OUTDIR\n"
        "  or:  vbkbatch [OPTION]... --files-from FILE -o OUTDIR\n"
        "  or:  vbkbatch report [--merge | --failed [-0]] REPORT...   (see vbkbatch report --help)\n"
        "Convert PDF documents to text files in bulk, with a report, resumable runs and shards.\n"
        "\n"
        "An INPUT is a PDF document or a folder, whose PDF documents at every depth are taken.\n"
        "Each text keeps its document's path relative to the input folder under OUTDIR.\n"
        "\n"
        "Input and output:\n"
        "  -o, --output=OUTDIR        folder the texts go to (made when missing)\n"
        "  -T, --files-from=FILE      read inputs from FILE, one a line; - reads standard input\n"
        "  -0, --null                 the inputs in FILE end with NUL characters, not line ends\n"
        "      --relative-to=DIR      each text's path under OUTDIR is its document's path under DIR,\n"
        "                             however the document was given\n"
        "\n"
        "Report, resume and shards:\n"
        "      --report=FILE          one JSON object a document as it finishes, then a summary;\n"
        "                             - writes to standard output\n"
        "      --resume=REPORT        skip the documents REPORT lists as converted or failed;\n"
        "                             new entries are added to REPORT unless --report is given\n"
        "      --retry-failed         with --resume, convert the failed ones again\n"
        "      --reconvert-changed    with --resume, convert again what was converted with other\n"
        "                             options (without it, such a resume is refused)\n"
        "      --skip-existing        skip documents whose text exists, is not older than the PDF\n"
        "                             and was made with these options\n"
        "      --dry-run              convert nothing: list each document with its shard, output\n"
        "                             and why it would be skipped, then the shard sizes\n"
        "      --shard=K/N            convert only shard K of N (0 <= K < N), chosen by a stable\n"
        "                             hash of each document's relative path\n"
        "      --progress             show the progress line even when standard error is not a terminal\n"
        "      --no-progress          never show it\n"
        "      --progress-interval=SECONDS\n"
        "                             redraw it at most this often (default 0.1; a log gets a\n"
        "                             line each time)\n"
        "      --jobs=N               use at most N CPUs: documents at once times the page threads\n"
        "                             of each (default: every CPU this process may run on)\n"
        "\n"
        "Conversion (each overrides the setting saved by verbatik):\n" +
        ConversionFlagsHelp() +
        "      --password-file=FILE   the user password on FILE's first line, the owner password\n"
        "                             on its second; passwords are never taken from the command line\n"
        "\n"
        "Limits of each document (over those of the component's registration):\n"
        "      --timeout=SECONDS      stop a document that takes longer, OCR included\n"
        "      --max-memory=MIB       address space of each conversion host (0 = no limit)\n"
        "\n"
        "  -h, --help                 show this help and exit\n"
        "  -V, --version              show the version and exit\n"
        "\n"
        "Exit status: 0 every document converted, 1 some failed (the rest converted),\n"
        "2 a usage error, a report not written whole, or the conversion component could\n"
        "not be started.\n"
        "See vbkbatch(1) for the report's fields and recipes for GNU parallel and Slurm.\n";
    return text;
}

}  // namespace vbk::batch
