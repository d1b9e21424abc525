/*
 * Turns the argument list into one quoted command tail and splits such a tail back into a PDF path
 * and an optional text path. A trailing separator alone decides whether a path is taken as a
 * folder or a file; the disk is not consulted. The usage text is kept here too.
 */
#include "console/Console.h"

#include "core/Paths.h"
#include "core/Util.h"

namespace vbk::console {

namespace {

constexpr char kQuote = '"';

// The text after an opening quote at 'open', up to the next quote or the end.
std::string QuotedPath(const std::string& s, std::size_t open, std::size_t* close) {
    // Without a closing quote close becomes npos and the path runs to the end of the string.
    const std::size_t q = s.find(kQuote, open + 1);
    *close = q;
    return q == std::string::npos ? s.substr(open + 1) : s.substr(open + 1, q - open - 1);
}

}  // namespace

std::string FormCommandTail(const std::vector<std::string>& args) {
    // With any further argument "/?" is quoted like a path and no longer asks for the usage text.
    if (args.size() == 1 && (args[0] == "/?" || args[0] == "/h")) return args[0];
    std::string tail;
    for (const std::string& arg : args) {
        if (!tail.empty()) tail.push_back(' ');
        // The length test keeps a lone quotation mark from serving as both opening and closing
        // quote.
        const bool quoted = arg.size() >= 2 && arg.front() == kQuote && arg.back() == kQuote;
        tail += quoted ? arg : kQuote + arg + kQuote;
    }
    return TrimBlanks(tail);
}

// All four paths stay empty unless the tail starts with a quote. The tail "/a/x.pdf" "/t/", quotes
// included, fills pdfFile and textFolder. Anything after a second quoted path is ignored.
SplitPaths SplitCommandTail(const std::string& tail) {
    SplitPaths paths;
    if (tail.empty() || tail.front() != kQuote) return paths;
    std::size_t close = 0;
    std::string first = QuotedPath(tail, 0, &close);
    std::string second;
    if (close != std::string::npos) {
        const std::string rest = TrimBlanks(tail.substr(close + 1));
        if (!rest.empty() && rest.front() == kQuote) {
            second = QuotedPath(rest, 0, &close);
        } else if (!rest.empty()) {
            // Unquoted text after the first path voids that path too, so nothing is returned.
            first.clear();
        }
    }
    (EndsWithSeparator(first) ? paths.pdfFolder : paths.pdfFile) = first;
    (EndsWithSeparator(second) ? paths.textFolder : paths.textFile) = second;
    return paths;
}

const std::string& UsageText() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string text =
        "\r\n"
        "USAGE:\r\n"
        "     vbkconsole PDFFileOrFolder [TextFileOrFolder]\r\n"
        "\r\n"
        "where\r\n"
        "     PDFFileOrFolder\tPath to PDF document or folder.\r\n"
        "     TextFileOrFolder\tPath to text file or folder.  (Optional)\r\n"
        "\r\n"
        "Notes:\r\n"
        "     1) All paths must be enclosed in double-quotation marks.\r\n"
        "     2) Folders must be terminated with a slash.\r\n"
        "     3) Separate PDF and Text paths with a space.\r\n"
        "     4) Use Verbatik application interface to set desired options.\r\n"
        "     5) Use Verbatik application interface for error information.\r\n"
        "\r\n"
        "Examples:\r\n"
        "     > vbkconsole \"/home/user/mydoc.pdf\"\r\n"
        "     > vbkconsole \"/home/user/mydoc.pdf\" \"/home/user/Text Files/\"\r\n"
        "     > vbkconsole \"/home/user/My Documents/\" \"/home/user/My Documents/Text Files/\"\r\n";
    return text;
}

}  // namespace vbk::console
