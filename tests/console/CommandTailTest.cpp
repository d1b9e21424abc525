/*
 * Checks three text functions of the console program without starting it. One turns an argument
 * list into a single command tail, one takes such a tail apart into PDF and text paths, and one
 * gives the usage screen. The first two are driven by tables whose rows hold an input and the
 * exact result, and the tail is printed with a mismatch so that its row can be found.
 */
#include "console/Console.h"

#include <gtest/gtest.h>

using namespace vbk::console;

namespace {

struct TailCase {
    std::vector<std::string> args;
    std::string tail;
};

// Only a lone "/?" or "/h" stays bare. "/H" differs by case and gets quotes, and a second argument
// turns "/?" into an ordinary quoted path. An argument already in quotes is not quoted twice, and
// an empty argument gives a pair of quotes where no argument gives an empty tail.
TEST(CommandTail, RebuiltFromArguments) {
    const std::vector<TailCase> cases = {
        {{}, ""},
        {{"/?"}, "/?"},
        {{"/h"}, "/h"},
        {{"/H"}, "\"/H\""},
        {{"/?", "x"}, "\"/?\" \"x\""},
        {{"/home/u/a b.pdf"}, "\"/home/u/a b.pdf\""},
        {{"/in/", "/out dir/"}, "\"/in/\" \"/out dir/\""},
        {{"\"/already quoted.pdf\""}, "\"/already quoted.pdf\""},
        {{""}, "\"\""},
    };
    for (const TailCase& c : cases) EXPECT_EQ(FormCommandTail(c.args), c.tail) << c.tail;
}

// The rows fill SplitPaths by position, so reordering its fields changes what they mean.
struct SplitCase {
    std::string tail;
    SplitPaths paths;
};

// A trailing slash alone tells a folder from a file: "/d/" is a folder, "/d" a file. An unquoted
// first or second path empties all four results, an unclosed quote runs to the end of the tail,
// and whatever follows the second closing quote is ignored.
TEST(CommandTail, SplitsIntoTheFourPaths) {
    const std::vector<SplitCase> cases = {
        {"\"/d/a.pdf\"", {"/d/a.pdf", "", "", ""}},
        {"\"/d/\"", {"", "/d/", "", ""}},
        {"\"/d\"", {"/d", "", "", ""}},
        {"\"/d/a.pdf\" \"/t/\"", {"/d/a.pdf", "", "", "/t/"}},
        {"\"/d/\" \"/t/out.txt\"", {"", "/d/", "/t/out.txt", ""}},
        {"\"/d/a.pdf\"    \"/t/x.txt\"   ", {"/d/a.pdf", "", "/t/x.txt", ""}},
        {"/d/a.pdf", {"", "", "", ""}},
        {"\"/d/a.pdf\" /t/", {"", "", "", ""}},
        {"\"/d/a.pdf", {"/d/a.pdf", "", "", ""}},
        {"\"/d/a b/", {"", "/d/a b/", "", ""}},
        {"\"/d/a.pdf\" \"/t/unclosed", {"/d/a.pdf", "", "/t/unclosed", ""}},
        {"\"/d/a.pdf\" \"/t/\" ignored \"more\"", {"/d/a.pdf", "", "", "/t/"}},
        {"\"\" \"/t/\"", {"", "", "", "/t/"}},
        {"\"/d/a.pdf\"\"/t/\"", {"/d/a.pdf", "", "", "/t/"}},
    };
    for (const SplitCase& c : cases) {
        const SplitPaths p = SplitCommandTail(c.tail);
        EXPECT_EQ(p.pdfFile, c.paths.pdfFile) << c.tail;
        EXPECT_EQ(p.pdfFolder, c.paths.pdfFolder) << c.tail;
        EXPECT_EQ(p.textFile, c.paths.textFile) << c.tail;
        EXPECT_EQ(p.textFolder, c.paths.textFolder) << c.tail;
    }
}

TEST(Usage, ExactLinesWithCrLf) {
    const std::vector<std::string> lines = {
        "",
        "USAGE:",
        "     vbkconsole PDFFileOrFolder [TextFileOrFolder]",
        "",
        "where",
        "     PDFFileOrFolder\tPath to PDF document or folder.",
        "     TextFileOrFolder\tPath to text file or folder.  (Optional)",
        "",
        "Notes:",
        "     1) All paths must be enclosed in double-quotation marks.",
        "     2) Folders must be terminated with a slash.",
        "     3) Separate PDF and Text paths with a space.",
        "     4) Use Verbatik application interface to set desired options.",
        "     5) Use Verbatik application interface for error information.",
        "",
        "Examples:",
        "     > vbkconsole \"/home/user/mydoc.pdf\"",
        "     > vbkconsole \"/home/user/mydoc.pdf\" \"/home/user/Text Files/\"",
        "     > vbkconsole \"/home/user/My Documents/\" \"/home/user/My Documents/Text Files/\"",
    };
    std::string expected;
    // CR LF follows the last line and the empty ones too, so the text begins with a bare line end.
    for (const std::string& l : lines) expected += l + "\r\n";
    EXPECT_EQ(UsageText(), expected);
}

}  // namespace
