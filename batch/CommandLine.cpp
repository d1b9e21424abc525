#include "batch/Batch.h"

#include "core/Paths.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vbk::batch {

namespace {

enum LongOnly : int {
    kReport = 256,
    kResume,
    kRetryFailed,
    kSkipExisting,
    kShard,
    kProgress,
    kNoProgress,
    kPasswordFile,
    kLayout,
    kNoLayout,
    kEncoding,
    kEol,
    kPageBreaks,
    kNoPageBreaks,
    kHtml,
    kNoHtml,
    kWrap,
    kPages,
};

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
    {"layout", no_argument, nullptr, kLayout},
    {"no-layout", no_argument, nullptr, kNoLayout},
    {"encoding", required_argument, nullptr, kEncoding},
    {"eol", required_argument, nullptr, kEol},
    {"page-breaks", no_argument, nullptr, kPageBreaks},
    {"no-page-breaks", no_argument, nullptr, kNoPageBreaks},
    {"html", no_argument, nullptr, kHtml},
    {"no-html", no_argument, nullptr, kNoHtml},
    {"wrap", required_argument, nullptr, kWrap},
    {"pages", required_argument, nullptr, kPages},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number without sign, at most max.
bool ParseCount(const std::string& text, long max, long& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value <= max;
}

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

bool ParsePages(const std::string& text, std::pair<std::int32_t, std::int32_t>& pages) {
    const std::size_t dash = text.find('-');
    long first = 0, last = 0;
    if (dash == std::string::npos) {
        if (!ParseCount(text, INT32_MAX, first) || first < 1) return false;
        last = first;
    } else {
        const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
        if (a.empty() && b.empty()) return false;
        if (!a.empty() && (!ParseCount(a, INT32_MAX, first) || first < 1)) return false;
        if (!b.empty() && (!ParseCount(b, INT32_MAX, last) || last < 1)) return false;
        if (!a.empty() && !b.empty() && last < first) return false;
    }
    pages = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    return true;
}

bool ParseChoice(const std::string& text, std::initializer_list<std::pair<const char*, std::int32_t>> choices,
                 std::int32_t& value) {
    for (const auto& [name, v] : choices)
        if (strcasecmp(text.c_str(), name) == 0) {
            value = v;
            return true;
        }
    return false;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.emplace_back("vbkbatch");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    optind = 0;  // glibc: start afresh, so the parser can run more than once
    opterr = 0;
    auto fail = [&](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv.data(), ":o:T:0hV", kOptions, &index);
        if (c == -1) break;
        const std::string value = optarg != nullptr ? optarg : "";
        if (index >= 0) {
            // Written in full: "--password x" must not pass for --password-file.
            const char* given = optarg != nullptr && optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            const std::string name = std::string(given).substr(2, std::string(given).find('=') - 2);
            if (name != kOptions[index].name) return fail("unknown option '--" + name + "'");
        }
        std::int32_t choice = 0;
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
            case kLayout: line.layout = 1; break;
            case kNoLayout: line.layout = 0; break;
            case kPageBreaks: line.pageBreaks = 1; break;
            case kNoPageBreaks: line.pageBreaks = 0; break;
            case kHtml: line.html = 1; break;
            case kNoHtml: line.html = 0; break;
            case kEncoding:
                if (!ParseChoice(value, {{"utf-8", 2}, {"utf8", 2}, {"latin1", 0}, {"latin-1", 0}, {"ascii", 1}},
                                 choice))
                    return fail("--encoding wants utf-8, latin1 or ascii: '" + value + "'");
                line.encoding = choice;
                break;
            case kEol:
                if (!ParseChoice(value, {{"crlf", 0}, {"lf", 1}, {"cr", 2}}, choice))
                    return fail("--eol wants crlf, lf or cr: '" + value + "'");
                line.eol = choice;
                break;
            case kWrap:
                if (!ParseCount(value, INT32_MAX, number))
                    return fail("--wrap wants a whole number of characters (0 = no wrapping): '" + value + "'");
                line.wrap = static_cast<std::int32_t>(number);
                break;
            case kPages: {
                std::pair<std::int32_t, std::int32_t> pages;
                if (!ParsePages(value, pages))
                    return fail("--pages wants A-B, A-, -B or N, pages counted from 1: '" + value + "'");
                line.pages = pages;
                break;
            }
            case ':':
                return fail("option '" + std::string(argv[optind - 1]) + "' needs a value");
            default: {
                const std::string given = argv[optind - 1];
                if (given.rfind("--", 0) != 0)
                    return fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
                const std::string name = given.substr(0, given.find('='));
                for (const option& o : kOptions)
                    if (o.name != nullptr && name == std::string("--") + o.name && name != given)
                        return fail("option '" + name + "' takes no value");
                return fail("unknown option '" + name + "'");
            }
        }
    }
    for (int i = optind; i < argc; ++i) line.inputs.emplace_back(argv[i]);
    if (line.help || line.version) return parsed;
    if (line.outputFolder.empty()) return fail("no output folder: give one with -o OUTDIR");
    if (line.inputs.empty() && line.filesFrom.empty())
        return fail("no input: give PDF files or folders, or --files-from FILE");
    if (line.nulSeparated && line.filesFrom.empty()) return fail("-0 only goes with --files-from");
    if (line.retryFailed && line.resume.empty()) return fail("--retry-failed only goes with --resume");
    return parsed;
}

void ApplyOverrides(const CommandLine& line, ConversionOptions& options) {
    if (line.layout) options.KeepOriginalLayout = *line.layout;
    if (line.pageBreaks) options.NoPageBreaks = static_cast<std::int16_t>(*line.pageBreaks ? 0 : 1);
    if (line.html) options.ProduceSimpleHTML = *line.html;
    if (line.encoding) options.OutputEncoding = *line.encoding;
    if (line.eol) options.EOL = *line.eol;
    if (line.wrap) options.MaxLineLength = *line.wrap;
    if (line.pages) {
        options.FirstPage = line.pages->first;
        options.LastPage = line.pages->second;
    }
}

bool ReadPasswordFile(const std::string& file, ConversionOptions& options, std::string& error) {
    std::string content;
    errno = 0;
    if (!ReadRegularFile(file, 64 * 1024, content)) {
        error = "cannot read the password file '" + file + "'" + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
        return false;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= content.size() && lines.size() < 2) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string l = content.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        start = end + 1;
    }
    options.MasterUserPassword = lines.size() > 0 ? lines[0] : "";
    options.MasterOwnerPassword = lines.size() > 1 ? lines[1] : "";
    return true;
}

std::string VersionText() {
    return std::string("vbkbatch (Verbatik) ") + VBK_VERSION + "\n";
}

const std::string& HelpText() {
    static const std::string text =
        "Usage: vbkbatch [OPTION]... INPUT... -o OUTDIR\n"
        "  or:  vbkbatch [OPTION]... --files-from FILE -o OUTDIR\n"
        "Convert PDF documents to text files in bulk, with a report, resumable runs and shards.\n"
        "\n"
        "An INPUT is a PDF document or a folder, whose PDF documents at every depth are taken.\n"
        "Each text keeps its document's path relative to the input folder under OUTDIR.\n"
        "\n"
        "Input and output:\n"
        "  -o, --output=OUTDIR        folder the texts go to (made when missing)\n"
        "  -T, --files-from=FILE      read inputs from FILE, one a line; - reads standard input\n"
        "  -0, --null                 the inputs in FILE end with NUL characters, not line ends\n"
        "\n"
        "Report, resume and shards:\n"
        "      --report=FILE          one JSON object a document as it finishes, then a summary;\n"
        "                             - writes to standard output\n"
        "      --resume=REPORT        skip the documents REPORT lists as converted or failed;\n"
        "                             new entries are added to REPORT unless --report is given\n"
        "      --retry-failed         with --resume, convert the failed ones again\n"
        "      --skip-existing        skip documents whose text exists and is not older than the PDF\n"
        "      --shard=K/N            convert only shard K of N (0 <= K < N), chosen by a stable\n"
        "                             hash of each document's relative path\n"
        "      --progress             show the progress line even when standard error is not a terminal\n"
        "      --no-progress          never show it\n"
        "\n"
        "Conversion (each overrides the setting saved by verbatik):\n"
        "      --layout, --no-layout  keep the original layout, or write the text in reading order\n"
        "      --encoding=ENC         utf-8, latin1 or ascii\n"
        "      --eol=EOL              crlf, lf or cr\n"
        "      --page-breaks, --no-page-breaks\n"
        "                             end every page with a form feed, or not\n"
        "      --html, --no-html      write simple HTML (.html), or plain text (.txt)\n"
        "      --wrap=N               wrap lines at N characters (0 = no wrapping)\n"
        "      --pages=A-B            convert pages A to B only (also A-, -B or N)\n"
        "      --password-file=FILE   the user password on FILE's first line, the owner password\n"
        "                             on its second; passwords are never taken from the command line\n"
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
