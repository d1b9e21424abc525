// The real vbkbatch against the scripted component: what it asks the
// component, what it reports and how it ends, for good and bad input.
#include "batch/Batch.h"
#include "core/Paths.h"
#include "core/Protect.h"
#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

using namespace vbk::test;
using vbk::batch::JsonField;
using vbk::batch::ParseJsonObject;

namespace {

// Splits at newlines only. A final newline adds no empty last element, so element counts equal
// line counts, but blank lines in between are kept and a "\r" stays on its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

using Object = std::map<std::string, JsonField>;

// Parses a JSON Lines report into one map per line. A line that does not parse is a non-fatal
// failure that prints the line, and its object is still added, so later indexes do not shift.
// Objects with a "run" field are dropped: a report of three documents gives four objects, the
// documents at 0 to 2 and the summary at 3.
std::vector<Object> ReportObjects(const std::string& text) {
    std::vector<Object> objects;
    for (const std::string& line : Lines(text)) {
        Object o;
        EXPECT_TRUE(ParseJsonObject(line, o)) << line;
        if (o.count("run") == 0) objects.push_back(o);  // what made the texts; tested on its own
    }
    return objects;
}

// What one finished run left behind. The -1 is no exit code these tests expect, so an Outcome that
// was never filled cannot pass for a good run.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class BatchProgram : public ::testing::Test {
protected:
    // Gives each test its own registry with the scripted component as the one entry, and no
    // settings file. XDG_CONFIG_HOME must be set before the tests start, as its value goes
    // straight into a std::string.
    void SetUp() override {
        WriteFile(registry / "pagemill.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=" +
                                                       BuildPath("tests/components/vbk_scripted_component.so") + "\n");
        settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kestrelmoor/Verbatik/verbatik.ini";
        // The settings file lies outside the two temporary folders, so one written by an earlier
        // test would still be there and change the options of this one. Removing a file that is
        // not there does no harm, so the result is not looked at.
        std::remove(settings.c_str());
        in = work / "in/";
        // Both folders end in a slash, so tests append names directly. This one is only named
        // here, not made: in most tests vbkbatch has to create it.
        out = work / "out/";
    }

    // Runs vbkbatch with stdin from a file and stderr kept apart.
    Outcome Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                const std::string& input = "", const std::string& folder = "") {
        // Written even when there is no input, so the redirection in the shell command finds its
        // file and the program reads an end of file at once instead of the test runner's own
        // standard input.
        WriteFile(work / "stdin", input);
        // The argument after the script becomes $0, here the program, and the rest become "$@".
        // The shell does not parse them again, so blanks and bytes that are not UTF-8 arrive as
        // given. With exec the shell is replaced, and the exit code is that of vbkbatch.
        std::vector<std::string> argv{"/bin/sh", "-c",
                                      "cd \"$VBK_T_CWD\" && exec \"$0\" \"$@\" <\"$VBK_T_IN\" 2>\"$VBK_T_ERR\"",
                                      BuildPath("bin/vbkbatch")};
        // emplace leaves a key that is already there alone, so a value the test passed in env wins
        // over the defaults set here and below.
        env.emplace("VBK_T_CWD", folder.empty() ? work.path() : folder);
        argv.insert(argv.end(), args.begin(), args.end());
        env.emplace("VBK_COMPONENT_REGISTRY", registry.path());
        env.emplace("VBK_SCRIPT_LOG", log());
        env.emplace("VBK_T_IN", work / "stdin");
        env.emplace("VBK_T_ERR", work / "stderr");
        const ProcessResult r = RunProgram(argv, env);
        // The shell empties this file when it opens it, so it holds the messages of this run only,
        // unlike the call log, which tests clear themselves.
        return {r.exitCode, r.out, ReadFile(work / "stderr")};
    }

    std::string log() const { return work / "calls.log"; }
    // Values put to one member, in the order of the log. In "put EOL number:1" the search from
    // index 4 finds the space at 7, so the result is "number:1". The space after the member in the
    // prefix keeps a longer name with the same start from matching. No log file means no calls,
    // not an error.
    std::vector<std::string> Calls(const std::string& member) const {
        std::vector<std::string> values;
        if (!FileExists(log())) return values;
        for (const std::string& line : Lines(ReadFile(log())))
            if (line.rfind("put " + member + " ", 0) == 0) values.push_back(line.substr(line.find(' ', 4) + 1));
        return values;
    }
    // The documents handed to the component, in order. These are attempts, not successes: a
    // document scripted to fail is listed too.
    std::vector<std::string> Converted() const {
        std::vector<std::string> pdfs;
        for (const std::string& v : Calls("PDFFILENAME")) pdfs.push_back(v.substr(5));  // "text:"
        return pdfs;
    }
    // Runs within a test share one log. Call this before a run whose calls are to be checked
    // alone, or those of the run before are counted as well.
    void ClearCalls() { std::remove(log().c_str()); }

    // Makes an input document and the folders above it. The slash at the end of the input folder
    // means rfind finds one even for a bare name. The content is a header only, because the
    // scripted component decides the result and not the file.
    void Pdf(const std::string& relative) {
        const std::string path = in + relative;
        MakeFolders(path.substr(0, path.rfind('/')));
        WriteFile(path, "%PDF-1.4 scripted\n");
    }

    TempDir registry;
    TempDir work;
    std::string settings;
    std::string in;
    std::string out;
};

// The missing log is the proof that the component got no call. Neither run names an input or an
// output folder, so both options must be dealt with before those are demanded.
TEST_F(BatchProgram, HelpAndVersionTouchNothing) {
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, vbk::batch::HelpText());
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "vbkbatch (Verbatik) 1.2.0\n");
    EXPECT_FALSE(FileExists(log()));
}

// Walks a tree with one failure in the middle, to show that the failure stops nothing and that
// output folders mirror the input folders.
TEST_F(BatchProgram, ReportsEveryDocumentInRelativePlacesThenASummary) {
    Pdf("a.pdf");
    Pdf("sub/b.pdf");
    Pdf("sub/deeper/c.PDF");
    // The hidden folder and the text file must not turn up among the documents, while c.PDF must:
    // the extension is matched whatever its case.
    Pdf(".hidden/x.pdf");
    WriteFile(in + "notes.txt", "not a document");
    // Results are handed out in the order of conversion, so a.pdf gets 0, sub/b.pdf gets -2 and
    // sub/deeper/c.PDF gets 0. The "-" sends the report to standard output, which is why it is
    // read from r.out below.
    const Outcome r = Run({in, "-o", out, "--report", "-"}, {{"VBK_SCRIPT_RESULTS", "0,-2,0"}});
    // One means the run went through but a document failed. Two is kept for runs that could not be
    // done as asked.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Converted(), (std::vector<std::string>{in + "a.pdf", in + "sub/b.pdf", in + "sub/deeper/c.PDF"}));
    EXPECT_EQ(Calls("OUTPUTFILENAME"), (std::vector<std::string>{"text:" + out + "a.txt", "text:" + out + "sub/b.txt",
                                                                 "text:" + out + "sub/deeper/c.txt"}));
    EXPECT_TRUE(vbk::FolderExists(out + "sub/deeper/"));

    const std::vector<Object> report = ReportObjects(r.out);
    // Three documents and the summary. ASSERT rather than EXPECT, as the indexes below would run
    // past the end of a shorter report.
    ASSERT_EQ(report.size(), 4u);
    const std::vector<std::string> results = {"0", "-2", "0"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(report[i].at("input").text, Converted()[i]);
        EXPECT_EQ(report[i].at("output").text, Calls("OUTPUTFILENAME")[i].substr(5));
        EXPECT_EQ(report[i].at("result").text, results[i]);
        EXPECT_EQ(report[i].at("pages").text, "1");
        for (const char* key : {"seconds", "bytes"}) EXPECT_EQ(report[i].at(key).kind, JsonField::Kind::Number);
    }
    EXPECT_EQ(report[0].at("error").text, "");
    EXPECT_EQ(report[1].at("error").text, "Conversion not completed.  An error occurred opening the PDF document.");
    EXPECT_EQ(report[0].at("reason").text, "");
    EXPECT_EQ(report[1].at("reason").text, "damaged");  // the file is there: what the code says
    const Object& summary = report[3];
    EXPECT_EQ(summary.at("reasons").text, R"({"damaged":1})");
    // Every document has one page, but the failed one is left out of the sum: 2, not 3.
    EXPECT_EQ(summary.at("pages").text, "2");
    EXPECT_EQ(summary.at("summary").text, "true");
    EXPECT_EQ(summary.at("documents").text, "3");
    EXPECT_EQ(summary.at("converted").text, "2");
    EXPECT_EQ(summary.at("failed").text, "1");
    EXPECT_EQ(summary.at("exit").text, "1");
    // One line on standard error for the failure, nothing else (it is no terminal).
    EXPECT_EQ(r.err,
              "vbkbatch: " + in +
                  "sub/b.pdf: damaged: Conversion not completed.  An error occurred opening the PDF document. (-2)\n");
}

TEST_F(BatchProgram, ExitCodeZeroWhenAllConvertAndSameNamedTextsKeptApart) {
    Pdf("r.pdf");
    // Both names lead to r.txt once the extension is replaced, so the second text needs a name of
    // its own. The test needs a file system that tells the two names apart.
    Pdf("r.PDF");
    const Outcome r = Run({in, "-o", out, "--report", work / "r.jsonl"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // Fixes which names are given out and in what order, but not which of the two documents gets
    // which.
    EXPECT_EQ(Calls("OUTPUTFILENAME"),
              (std::vector<std::string>{"text:" + out + "r.txt", "text:" + out + "r (2).txt"}));
}

// A report that loses lines is a run not done as asked, whatever the documents did.
TEST_F(BatchProgram, AReportThatCannotBeWrittenEndsTheRunWithExitTwo) {
    Pdf("a.pdf");
    Pdf("b.pdf");
    // This device can be opened but refuses every write with "no space left", so the run gets past
    // its start and the failure comes while the report is being written.
    const Outcome r = Run({in, "-o", out, "--report", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2);
    // Both documents are still converted: losing the report changes the exit code but does not
    // stop the work.
    EXPECT_EQ(Converted(), (std::vector<std::string>{in + "a.pdf", in + "b.pdf"}));
    EXPECT_NE(r.err.find("vbkbatch: the report cannot be written: "), std::string::npos) << r.err;
    // The run line, a line a document and the summary: all four lost.
    EXPECT_NE(r.err.find("vbkbatch: the report is incomplete: 4 of its lines were not written\n"), std::string::npos)
        << r.err;
}

TEST_F(BatchProgram, SettingsFileGivesTheOptionsAndFlagsOverrideThem) {
    MakeFolders(settings.substr(0, settings.rfind('/')));
    // The lines end in CRLF, which must not become part of the values. The password is stored in
    // protected form and has to reach the component in the clear, as "setuser".
    WriteFile(settings,
              "[Options]\r\nEOL=1\r\nOutputEncoding=2\r\nKeepOriginalLayout=1\r\nNoPageBreaks=1\r\n"
              "MaxLineLength=40\r\nMasterUserPassword=" +
                  vbk::ProtectText("setuser") + "\r\n");
    Pdf("a.pdf");
    ASSERT_EQ(Run({in, "-o", out}).exitCode, 0);
    // Comparing with a list of one also checks that the member was put exactly once.
    EXPECT_EQ(Calls("EOL"), std::vector<std::string>{"number:1"});
    EXPECT_EQ(Calls("MAXLINELENGTH"), std::vector<std::string>{"number:40"});
    EXPECT_EQ(Calls("USERPASSWORD"), std::vector<std::string>{"text:setuser"});
    // The settings file stays in place for the second run, so every value expected there has to
    // come from a flag winning over it.
    ClearCalls();

    // The first line is the user password and the second the owner password. One ends in CRLF and
    // one in LF, and neither ending may stay on the password. The blank inside does belong to it,
    // and the two bytes of the accented letter must arrive unchanged as UTF-8.
    WriteFile(work / "pw", "us\xc3\xa9r pw\r\nowner\n");
    // Turns round what the settings file gave: EOL goes from 1 to 0, the encoding from 2 to 1, the
    // line length from 40 to 0. Values are given both after "=" and as a separate argument, as
    // both forms must work.
    ASSERT_EQ(Run({"--eol=crlf", "--encoding", "ascii", "--no-layout", "--page-breaks", "--html", "--wrap", "0",
                   "--pages", "2-5", "--password-file", work / "pw", in, "-o", out})
                  .exitCode,
              0);
    const std::map<std::string, std::string> expected = {{"EOL", "number:0"},
                                                         {"OUTPUTENCODING", "number:1"},
                                                         {"KEEPORIGINALLAYOUT", "number:0"},
                                                         {"NOPAGEBREAKS", "number:0"},
                                                         {"PRODUCESIMPLEHTML", "number:1"},
                                                         {"MAXLINELENGTH", "number:0"},
                                                         {"FIRSTPAGE", "number:2"},
                                                         {"LASTPAGE", "number:5"},
                                                         {"OUTPUTFILENAME", "text:" + out + "a.html"},
                                                         {"USERPASSWORD", "text:us\xc3\xa9r pw"},
                                                         {"OWNERPASSWORD", "text:owner"}};
    for (const auto& [member, value] : expected) EXPECT_EQ(Calls(member), std::vector<std::string>{value}) << member;
}

TEST_F(BatchProgram, FileListsWithBlankLinesNulsStdinAndNonUtf8Names) {
    Pdf("one.pdf");
    Pdf("caf\xe9.pdf");
    Pdf("two words.pdf");
    // Blank lines at the start, in the middle and at the end must not become documents, and the
    // "\r" after one.pdf must not become part of its name. The byte 0xE9 alone is not valid UTF-8,
    // but it is a legal file name and has to come through unchanged.
    const std::string list = "\n" + in + "one.pdf\r\n\n\n" + in + "caf\xe9.pdf\n" + in + "missing.pdf\n\n";
    WriteFile(work / "list", list);
    const Outcome fromFile = Run({"--files-from", work / "list", "-o", out, "--report", work / "r.jsonl"});
    EXPECT_EQ(fromFile.exitCode, 0);  // the scripted component converts even a missing file
    const std::vector<std::string> expected = {in + "one.pdf", in + "caf\xe9.pdf", in + "missing.pdf"};
    EXPECT_EQ(Converted(), expected);
    // Named directly, a document keeps its whole path under the output folder.
    EXPECT_EQ(Calls("OUTPUTFILENAME")[1], "text:" + out + vbk::batch::RelativeForFile(in) + "/caf\xe9.txt");
    const std::vector<Object> report = ReportObjects(ReadFile(work / "r.jsonl"));
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1].at("input").text, in + "caf\xe9.pdf");
    // JSON text cannot hold the lone byte, so it is written as the escape 0xDC00 + 0xE9 = 0xDCE9.
    // ParseJsonObject turns that back into the byte, as the check before this one shows.
    EXPECT_NE(ReadFile(work / "r.jsonl").find("caf\\udce9.pdf"), std::string::npos);

    ClearCalls();
    std::string nul = in + "two words.pdf";
    // Appended as characters, because a NUL inside a string literal would end the text there. Two
    // in a row enclose an empty name, which must be skipped just like a blank line.
    nul += '\0';
    nul += '\0';
    nul += in + "one.pdf";  // the last name needs no terminator
    ASSERT_EQ(Run({"-0", "--files-from=-", "-o", out}, {}, nul).exitCode, 0);
    EXPECT_EQ(Converted(), (std::vector<std::string>{in + "two words.pdf", in + "one.pdf"}));

    // A list that cannot be read ends the run with two. That differs from a missing document named
    // in a list, which is a matter for the component.
    const Outcome missingList = Run({"-T", work / "no-such-list", "-o", out});
    EXPECT_EQ(missingList.exitCode, 2);
    EXPECT_NE(missingList.err.find("cannot read the file list"), std::string::npos);
}

TEST_F(BatchProgram, InputsThatAreNotThereFailAsDocumentsTheComponentCannotOpen) {
    Pdf("a.pdf");
    // Three inputs but only two scripted results: the missing folder never reaches the component,
    // so the 0 goes to a.pdf and the -2 to gone.pdf.
    const Outcome r = Run({in + "a.pdf", work / "gone.pdf", work / "gone-folder/", "-o", out, "--report", "-"},
                          {{"VBK_SCRIPT_RESULTS", "0,-2"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Converted(), (std::vector<std::string>{in + "a.pdf", work / "gone.pdf"}));
    // The folder comes first although it was named last, since it fails while the inputs are being
    // listed, before the first conversion. Its line has no result code at the end, as no component
    // call stands behind it.
    EXPECT_EQ(
        Lines(r.err),
        (std::vector<std::string>{
            "vbkbatch: " + work / "gone-folder/" + ": missing: The folder cannot be read: No such file or directory",
            "vbkbatch: " + work / "gone.pdf" +
                ": missing: Conversion not completed.  An error occurred opening the PDF document. (-2)"}));
    const std::vector<Object> report = ReportObjects(r.out);
    // The folder counts as a failed document: the folder, a.pdf, gone.pdf and the summary make
    // four.
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[3].at("failed").text, "2");
    EXPECT_EQ(report[3].at("converted").text, "1");
    // A component that cannot tell why: the file itself says it is missing.
    EXPECT_EQ(report[0].at("reason").text, "missing");  // the folder, reported first
    EXPECT_EQ(report[2].at("reason").text, "missing");
    EXPECT_EQ(report[3].at("reasons").text, R"({"missing":2})");
    EXPECT_EQ(report[3].at("pages").text, "1");  // of the converted document only
}

TEST_F(BatchProgram, BadStartsEndWithExitTwoBeforeAnyDocument) {
    Pdf("a.pdf");
    WriteFile(work / "file", "x");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each case is right but for one thing. In 3/2 the shard number is not below the count, a
    // folder stands where a report file is needed, and file/out would lie below a plain file.
    const std::vector<Case> cases = {
        {{"--shard", "3/2", in, "-o", out}, "shards are numbered 0 to N-1"},
        {{in, "-o", out, "--report", work / "no-folder/r.jsonl"}, "cannot write the report"},
        {{in, "-o", out, "--report", work.path()}, "cannot write the report"},
        {{in, "-o", work / "file/out"}, "cannot make the output folder"},
        {{in, "-o", out, "--password-file", work / "no-pw"}, "cannot read the password file"},
        {{in, "-o", out, "--resume", work.path()}, "cannot read the report"},
        {{in}, "no output folder"},
        {{in, "-o", out, "--password", "pw"}, "unknown option '--password'"},
    };
    for (const Case& c : cases) {
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The log is not cleared between the cases, so a call made by an earlier one would fail
        // the later ones too. Look at the first message that fails.
        EXPECT_FALSE(FileExists(log())) << c.message;
    }
    // No component to be had.
    std::remove((registry / "pagemill.component").c_str());
    // The component is removed only after the loop, so that the cases above fail for their own
    // reasons and not for want of a component.
    const Outcome r = Run({in, "-o", out, "--report", work / "r.jsonl"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot be started"), std::string::npos);
}

TEST_F(BatchProgram, UnreadableFoldersAreFailuresAndTheRestConverts) {
    // Permission bits do not stop root from reading a folder. Root therefore needs setpriv to give
    // up that power, and without it the test could not bring about the refusal it checks.
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
    Pdf("a.pdf");
    Pdf("locked/b.pdf");
    ::chmod((in + "locked").c_str(), 0);
    // The folder is closed from here until the second chmod. Put no ASSERT in between: it would
    // leave the test at once and the folder would stay closed.
    std::vector<std::string> args = {in, "-o", out, "--report", work / "r.jsonl"};
    if (::geteuid() == 0) {
        // Root reads any folder; without these capabilities it is refused like anybody.
        const std::string self = BuildPath("bin/vbkbatch");
        // Goes in front of the options, so the command reads setpriv, its own option, "--", the
        // program and then the program's arguments. The "--" keeps setpriv from taking -o and
        // --report as its own.
        args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", "--", self});
    }
    Outcome r;
    if (::geteuid() == 0) {
        // Run cannot be used here, since it puts vbkbatch itself in the place of $0. This is the
        // same shell step with setpriv there, so the environment it needs is passed by hand.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$VBK_T_ERR\"", "/usr/bin/setpriv"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult p = RunProgram(
            argv,
            {{"VBK_COMPONENT_REGISTRY", registry.path()}, {"VBK_SCRIPT_LOG", log()}, {"VBK_T_ERR", work / "stderr"}});
        r = {p.exitCode, p.out, ReadFile(work / "stderr")};
    } else {
        r = Run(args);
    }
    ::chmod((in + "locked").c_str(), 0700);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Converted(), std::vector<std::string>{in + "a.pdf"});
    EXPECT_NE(r.err.find(in + "locked/: unreadable: The folder cannot be read: Permission denied"), std::string::npos)
        << r.err;
    const std::vector<Object> report = ReportObjects(ReadFile(work / "r.jsonl"));
    // The folder that could not be read, a.pdf and the summary. The folder is reported with -2,
    // like a document that cannot be opened.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0].at("input").text, in + "locked/");
    EXPECT_EQ(report[0].at("result").text, "-2");
    EXPECT_EQ(report[2].at("failed").text, "1");
}

TEST_F(BatchProgram, ResumeSkipsWhatAReportListsAndRetriesFailuresOnlyWhenAsked) {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) Pdf(name);
    const std::string report = work / "r.jsonl";
    // A run killed while writing d's line: a converted, b failed, c never reached.
    WriteFile(report, "{\"input\":\"" + in + "a.pdf\",\"result\":0}\n{\"input\":\"" + in +
                          "b.pdf\",\"result\":-4}\n{\"input\":\"" + in + "d.pdf\",\"res");
    // No --report is given, so the new lines go to the report being resumed. d has only a broken
    // line, which does not count as an entry, so it is converted like c.
    Outcome r = Run({"--resume", report, in, "-o", out});
    EXPECT_EQ(r.exitCode, 1);  // b is still failed, though this run did not try it
    EXPECT_EQ(Converted(), (std::vector<std::string>{in + "c.pdf", in + "d.pdf"}));
    // Appended to the same report, the unfinished line gone, every line whole.
    std::vector<Object> lines = ReportObjects(ReadFile(report));
    // a and b from before, then c, d and the summary.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].at("input").text, in + "c.pdf");
    // a and b were skipped. "failed" counts this run alone and is 0, while "failed_earlier" holds
    // b, and it is b that makes the exit code 1.
    EXPECT_EQ(lines[4].at("skipped").text, "2");
    EXPECT_EQ(lines[4].at("failed").text, "0");
    EXPECT_EQ(lines[4].at("failed_earlier").text, "1");

    ClearCalls();
    // Nothing is scripted here, so the retry of b succeeds, and with no failure left the exit code
    // drops to 0.
    r = Run({"--resume", report, "--retry-failed", in, "-o", out});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Converted(), std::vector<std::string>{in + "b.pdf"});

    ClearCalls();
    // With a --report of its own the run reads one report and writes another. b now has two
    // entries, -4 and then 0, and the later one counts, so all four documents are skipped.
    r = Run({"--resume", report, "--retry-failed", in, "-o", out, "--report", work / "again.jsonl"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Converted().empty());
    lines = ReportObjects(ReadFile(work / "again.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("skipped").text, "4");

    // A resume report that does not exist yet is an empty one: the same command starts and resumes.
    ClearCalls();
    EXPECT_EQ(Run({"--resume", work / "new.jsonl", in, "-o", out}).exitCode, 0);
    EXPECT_EQ(Converted().size(), 4u);
    EXPECT_EQ(ReportObjects(ReadFile(work / "new.jsonl")).size(), 5u);
}

TEST_F(BatchProgram, SkipExistingSkipsTextsNotOlderThanTheirDocumentMadeWithTheseOptions) {
    Pdf("old.pdf");
    Pdf("new.pdf");
    Pdf("none.pdf");
    Pdf("other.pdf");
    Pdf("unkeyed.pdf");
    // The key these options give, from a run's first line.
    Object run;
    // The first line describes the run and is read directly, since ReportObjects would drop it.
    // The text goes to a folder of its own, so that none.pdf still has no text in the real output
    // folder.
    ASSERT_TRUE(ParseJsonObject(Lines(Run({in + "none.pdf", "-o", work / "x/", "--report", "-"}).out).at(0), run));
    const std::string key = run.at("options_key").text;
    ASSERT_EQ(key.size(), 16u);
    MakeFolders(out);
    // Writes a text and, if a key is given, attaches it as an extended attribute. The result of
    // setxattr is not checked here, as some file systems keep none; the getxattr below finds that
    // out for the whole test.
    const auto text = [&](const std::string& name, const std::string& withKey) {
        WriteFile(out + name, "text");
        if (!withKey.empty())
            ::setxattr((out + name).c_str(), "user.verbatik.options", withKey.data(), withKey.size(), 0);
    };
    text("old.txt", key);
    text("new.txt", key);
    // As long as a real key but with another value, so only comparing the keys can tell them
    // apart.
    text("other.txt", "0123456789abcdef");
    text("unkeyed.txt", "");
    const bool attributes = ::getxattr((out + "new.txt").c_str(), "user.verbatik.options", nullptr, 0) >= 0;
    // Sets access and modification time to a whole second, so the order of the files does not
    // depend on how fast the test runs. An ASSERT in a lambda leaves only the lambda, not the
    // test.
    const auto setTime = [](const std::string& path, time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    setTime(in + "old.pdf", 2000000);
    setTime(out + "old.txt", 1000000);  // older than its document: converted again
    // These three texts are newer than their documents, 2000000 against 1000000, so the time
    // speaks for skipping and the key alone decides. Only new.txt carries the right one.
    for (const char* name : {"new", "other", "unkeyed"}) {
        setTime(in + name + ".pdf", 1000000);
        setTime(out + name + ".txt", 2000000);
    }
    ClearCalls();
    EXPECT_EQ(Run({"--skip-existing", in, "-o", out}).exitCode, 0);
    std::vector<std::string> converted = Converted();
    // Sorted because only the choice of documents matters here, not their order.
    std::sort(converted.begin(), converted.end());
    if (!attributes) GTEST_SKIP() << "this file system keeps no extended attributes: the time alone decides";
    // Made with other options, or by something that recorded none: converted again.
    EXPECT_EQ(converted,
              (std::vector<std::string>{in + "none.pdf", in + "old.pdf", in + "other.pdf", in + "unkeyed.pdf"}));
}

TEST_F(BatchProgram, ResumeWithOtherOptionsIsRefusedUnlessToldToReconvertWhatDiffers) {
    for (const char* name : {"a.pdf", "b.pdf"}) Pdf(name);
    const std::string report = work / "r.jsonl";
    // Both documents are converted with one set of options, to be met by a resume with another.
    ASSERT_EQ(Run({"--report", report, in, "-o", out, "--no-layout"}).exitCode, 0);
    Pdf("c.pdf");
    Object run;
    ASSERT_TRUE(ParseJsonObject(Lines(ReadFile(report)).at(0), run));
    EXPECT_EQ(run.at("version").text, VBK_VERSION);
    EXPECT_NE(run.at("options").text.find("\"KEEPORIGINALLAYOUT\":0"), std::string::npos) << run.at("options").text;

    ClearCalls();
    const Outcome refused = Run({"--resume", report, in, "-o", out, "--layout"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("2 documents in '" + report + "' were converted with other options"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--reconvert-changed"), std::string::npos);
    EXPECT_TRUE(Converted().empty());
    // Counted with Lines and not ReportObjects, so the run line is included: run, a, b and
    // summary.
    EXPECT_EQ(Lines(ReadFile(report)).size(), 4u);  // the report untouched

    // The same options: only the new document.
    EXPECT_EQ(Run({"--resume", report, in, "-o", out, "--no-layout"}).exitCode, 0);
    EXPECT_EQ(Converted(), std::vector<std::string>{in + "c.pdf"});

    // Told to: all three again, with the new options. b fails: its old text goes, as the report says failed.
    WriteFile(out + "b.txt", "made with other options");
    ClearCalls();
    // The results go to a, b and c in that order, so b fails. c is converted again too, although
    // it came from the resumed run, because that run also used --no-layout.
    EXPECT_EQ(
        Run({"--resume", report, "--reconvert-changed", in, "-o", out, "--layout"}, {{"VBK_SCRIPT_RESULTS", "0,-2,0"}})
            .exitCode,
        1);
    EXPECT_EQ(Converted(), (std::vector<std::string>{in + "a.pdf", in + "b.pdf", in + "c.pdf"}));
    EXPECT_EQ(Calls("KEEPORIGINALLAYOUT"), (std::vector<std::string>{"number:1", "number:1", "number:1"}));
    EXPECT_FALSE(FileExists(out + "b.txt"));
    // Converted now with these options: a resume with them converts nothing.
    ClearCalls();
    // Only a is named, since b's last entry is a failure and would make the exit code 1. For a the
    // newest entry counts, the one made with --layout, and not the older one.
    EXPECT_EQ(Run({"--resume", report, in + "a.pdf", "-o", out, "--layout"}).exitCode, 0);
    EXPECT_TRUE(Converted().empty());
}

TEST_F(BatchProgram, ShardsSplitTheDocumentsWhateverTheListingOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        // Spread over three folders: number 7 becomes d1/doc7.pdf. The list order therefore
        // differs from an order by folder.
        names.push_back("d" + std::to_string(i % 3) + "/doc" + std::to_string(i) + ".pdf");
        Pdf(names.back());
    }
    std::string forward, backward;
    for (const std::string& n : names) forward += n + "\n";
    for (auto it = names.rbegin(); it != names.rend(); ++it) backward += *it + "\n";
    WriteFile(work / "forward", forward);
    WriteFile(work / "backward", backward);
    // The documents of a shard, without the folder they were named from.
    const auto shardOf = [&](const std::vector<std::string>& args, const std::string& folder) {
        ClearCalls();
        EXPECT_EQ(Run(args, {}, "", folder).exitCode, 0);
        std::set<std::string> names;
        // A folder input logs full paths and a list logs the relative ones, so the input folder is
        // cut off where present to make the two comparable.
        for (const std::string& pdf : Converted()) names.insert(pdf.rfind(in, 0) == 0 ? pdf.substr(in.size()) : pdf);
        return names;
    };
    // A multiset keeps doubles. A document taken by two shards would make 41, and one taken by
    // none would be missing from the set, so the two checks at the end prove that each belongs to
    // exactly one shard.
    std::multiset<std::string> all;
    for (int k = 0; k < 4; ++k) {
        const std::string shard = std::to_string(k) + "/4";
        const std::set<std::string> fromFolder = shardOf({"--shard", shard, in, "-o", out}, "");
        // Lists in either order, of paths relative to the folder, pick the same documents.
        EXPECT_EQ(shardOf({"--shard", shard, "-T", work / "forward", "-o", out}, in), fromFolder) << shard;
        EXPECT_EQ(shardOf({"--shard", shard, "-T", work / "backward", "-o", out}, in), fromFolder) << shard;
        EXPECT_FALSE(fromFolder.empty()) << shard;
        all.insert(fromFolder.begin(), fromFolder.end());
    }
    EXPECT_EQ(all.size(), 40u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), std::set<std::string>(names.begin(), names.end()));
}

TEST_F(BatchProgram, NoProgressLineWhereNobodyWatchesUnlessAsked) {
    for (int i = 0; i < 5; ++i) Pdf("p" + std::to_string(i) + ".pdf");
    // Standard error is a file here and not a terminal, so a run without failures must leave it
    // empty.
    EXPECT_EQ(Run({in, "-o", out}).err, "");
    const Outcome forced = Run({"--progress", in, "-o", out});
    ASSERT_FALSE(forced.err.empty());
    // Searching backwards from position 0 can match only at the start, so this tests how the last
    // line begins.
    EXPECT_EQ(Lines(forced.err).back().rfind("vbkbatch: 5/5 documents, ", 0), 0u) << forced.err;
    EXPECT_NE(forced.err.find(" 0 failed, took 0:00"), std::string::npos) << forced.err;
    // script runs the command on a terminal of its own, and its -e passes on the exit code of
    // vbkbatch. The paths are in single quotes because -c hands the text to a shell.
    if (::access("/usr/bin/script", X_OK) == 0) {
        // On a terminal the line is redrawn in place.
        const ProcessResult tty = RunProgram(
            {"/usr/bin/script", "-qec", BuildPath("bin/vbkbatch") + " '" + in + "' -o '" + out + "'", "/dev/null"},
            {{"VBK_COMPONENT_REGISTRY", registry.path()}});
        EXPECT_EQ(tty.exitCode, 0);
        EXPECT_NE(tty.out.find("\rvbkbatch: 5/5 documents, "), std::string::npos) << tty.out;
        // This sequence clears the rest of the line, so a shorter progress line leaves no remains
        // of a longer one.
        EXPECT_NE(tty.out.find("\033[K"), std::string::npos);
    }
}

}  // namespace

TEST_F(BatchProgram, ReportMergesShardsAndRetriesLastEntryWinningAndCountsTornLines) {
    const std::string a = work / "a.jsonl", b = work / "b.jsonl";
    WriteFile(a,
              "{\"input\":\"x.pdf\",\"output\":\"o/x.txt\",\"result\":-2,\"reason\":\"damaged\",\"pages\":4}\n"
              "{\"input\":\"y.pdf\",\"output\":\"o/y.txt\",\"result\":0,\"pages\":3,\"bytes\":10}\n"
              "{\"summary\":true,\"documents\":2}\n");
    WriteFile(b,
              "{\"input\":\"x.pdf\",\"output\":\"o/x.txt\",\"result\":0,\"pages\":4,\"bytes\":5,\"unmapped\":2}\n"
              "{\"input\":\"z\\udce9.pdf\",\"output\":\"o/z.txt\",\"result\":-4,\"reason\":\"encrypted\",\"pages\":9}\n"
              "not json\n"
              "{\"input\":\"w.pdf\",\"res");  // a run killed while writing
    // x fails in the first report and converts in the second, as a retry would leave it. The later
    // entry wins, so x and y are converted and z is the one failure, which makes the exit code 1.
    const Outcome summary = Run({"report", a, b});
    EXPECT_EQ(summary.exitCode, 1);
    const std::vector<Object> s = ReportObjects(summary.out);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].at("documents").text, "3");
    EXPECT_EQ(s[0].at("converted").text, "2");
    EXPECT_EQ(s[0].at("failed").text, "1");
    EXPECT_EQ(s[0].at("reasons").text, R"({"encrypted":1})");
    // 4 pages of x and 3 of y. The 9 pages of z are left out because it failed.
    EXPECT_EQ(s[0].at("pages").text, "7");  // converted documents only
    EXPECT_EQ(s[0].at("unmapped").text, "2");
    EXPECT_EQ(s[0].at("reports").text, "2");
    // The line that is no JSON and the one cut off in the middle. They are counted and told about,
    // but do not stop the report.
    EXPECT_EQ(s[0].at("torn").text, "2");
    EXPECT_NE(summary.err.find("2 unfinished or broken lines"), std::string::npos) << summary.err;

    // The escape in the report comes out as the raw byte 0xE9, so the output names the real file.
    EXPECT_EQ(Run({"report", "--failed", a, b}).out, "z\xe9.pdf\n");
    EXPECT_EQ(Run({"report", "--failed", "-0", a, b}).out, std::string("z\xe9.pdf") + '\0');
    // The reports are given the other way round. x keeps the place where it was first seen but
    // takes its content from the later report, and the broken lines are not carried over.
    const std::vector<std::string> merged = Lines(Run({"report", "--merge", b, a}).out);
    ASSERT_EQ(merged.size(), 4u);  // x and z, then y of a, then the summary
    EXPECT_NE(merged[0].find("\"result\":-2"), std::string::npos) << merged[0];  // a came last: its x wins
    // Empty standard input counts as a report without entries. The one comes from a, where x is
    // still failed.
    EXPECT_EQ(Run({"report", a, "-"}, {}, "").exitCode, 1);                      // standard input, empty
    // The two kinds of output exclude each other. A missing report is an error here, unlike with
    // --resume, where it starts an empty one.
    EXPECT_EQ(Run({"report", "--merge", "--failed", a}).exitCode, 2);
    EXPECT_EQ(Run({"report", work / "none.jsonl"}).exitCode, 2);
    EXPECT_EQ(Run({"report"}).exitCode, 2);
}

TEST_F(BatchProgram, RelativeToGivesFolderInputsAndFileListsOneTreeAndOneSharding) {
    // The list is not in sorted order, so shards that depended on the position in the list would
    // differ from those of the folder.
    std::string list;
    for (const char* name : {"b/two.pdf", "a/one.pdf", "three.pdf", "a/deeper/four.pdf"}) {
        Pdf(name);
        list += in + name + "\n";
    }
    std::vector<std::vector<std::string>> outputs;
    // The folder itself first, then the same documents as a list on standard input. That fills
    // outputs in the order folder 0/2, folder 1/2, list 0/2, list 1/2, which the comparisons below
    // rely on.
    for (const std::vector<std::string>& args : {std::vector<std::string>{in}, {"--files-from", "-"}}) {
        for (const char* shard : {"0/2", "1/2"}) {
            ClearCalls();
            std::vector<std::string> all = args;
            // Without --relative-to a document named in a list would keep its whole path under the
            // output folder, and the two forms could not give the same names.
            all.insert(all.end(), {"--relative-to", in, "--shard", shard, "-o", out});
            ASSERT_EQ(Run(all, {}, list).exitCode, 0);
            std::vector<std::string> names = Calls("OUTPUTFILENAME");
            std::sort(names.begin(), names.end());
            outputs.push_back(names);
        }
    }
    EXPECT_EQ(outputs[0], outputs[2]);  // shard 0 from the folder and from the list
    EXPECT_EQ(outputs[1], outputs[3]);
    EXPECT_EQ(outputs[0].size() + outputs[1].size(), 4u);
    const Outcome outside = Run({in, work / "elsewhere.pdf", "--relative-to", in, "-o", out});
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_NE(outside.err.find("is not under --relative-to"), std::string::npos) << outside.err;
}

TEST_F(BatchProgram, TwoRunsNeverClaimOneOutputName) {
    // Two folders, each with an x.pdf, which both lead to x.txt in the shared output folder.
    const std::string first = work / "first/", second = work / "second/";
    for (const std::string& folder : {first, second}) {
        MakeFolders(folder);
        WriteFile(folder + "x.pdf", "%PDF-1.4 scripted\n");
    }
    ASSERT_EQ(Run({first, "-o", out}).exitCode, 0);
    ClearCalls();
    const Outcome r = Run({second, "-o", out, "--report", "-"});
    ASSERT_EQ(r.exitCode, 0);
    // x.txt is there from the first run and belongs to another document, so this one moves to a
    // free name instead of writing over it.
    EXPECT_EQ(Calls("OUTPUTFILENAME"), std::vector<std::string>{"text:" + out + "x (2).txt"});
    const std::vector<Object> report = ReportObjects(r.out);
    EXPECT_EQ(report[0].at("renamed_from").text, out + "x.txt");
    // Each run keeps its own name when it comes again, and a dry run tells it beforehand.
    ClearCalls();
    // The same document takes x.txt again and not a third name, so being there already does not by
    // itself make a name taken. What counts is which document the text came from.
    ASSERT_EQ(Run({first, "-o", out}).exitCode, 0);
    EXPECT_EQ(Calls("OUTPUTFILENAME"), std::vector<std::string>{"text:" + out + "x.txt"});
    // A dry run prints its plan on standard output without --report, and it names the same text
    // the real run of this folder wrote.
    const std::vector<Object> plan = ReportObjects(Run({second, "-o", out, "--dry-run"}).out);
    EXPECT_EQ(plan[0].at("output").text, out + "x (2).txt");
    EXPECT_EQ(plan[0].at("renamed_from").text, out + "x.txt");
}

TEST_F(BatchProgram, AReportThatCannotBeWrittenEndsTheRunWithTwo) {
    // Not every system has this device, and without it there would be no sure way here to make a
    // write fail.
    if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Pdf("a.pdf");
    const Outcome r = Run({in, "-o", out, "--report", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the report cannot be written"), std::string::npos) << r.err;
}
