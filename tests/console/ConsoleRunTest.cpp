// Runs the real vbkconsole against the scripted component and checks every call it makes.
#include "core/Options.h"
#include "core/Protect.h"
#include "tests/support/OptionRows.h"
#include "tests/support/TestFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace vbk::test;

namespace {

// A newline at the end adds no empty line: "a\nb\n" gives two entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Builds the calls expected for one document: the console's defaults, overwritten by the eight
// values, go through DocumentCalls.
std::vector<std::string> Steps(const std::string& pdf, const std::string& out, const std::string& values) {
    // values: EOL ENC KEEP NOPB HTML MAXLEN OWNER USER, blank-separated
    std::istringstream v(values);
    std::string eol, enc, keep, nopb, html, maxlen, owner, user;
    v >> eol >> enc >> keep >> nopb >> html >> maxlen >> owner >> user;
    // Reading with >> skips blanks and cannot yield an empty field, so "-" stands for no password.
    // For the same reason a password with a blank cannot be given in values.
    if (owner == "-") owner.clear();
    if (user == "-") user.clear();
    vbk::ConversionOptions options;  // the console's defaults for everything not given here
    vbk::ReadConsoleOptions("/nonexistent/verbatik.ini", options);
    options.EOL = std::stoi(eol);
    options.OutputEncoding = std::stoi(enc);
    options.KeepOriginalLayout = static_cast<std::int16_t>(std::stoi(keep));
    options.NoPageBreaks = static_cast<std::int16_t>(std::stoi(nopb));
    options.ProduceSimpleHTML = static_cast<std::int16_t>(std::stoi(html));
    options.MaxLineLength = std::stoi(maxlen);
    return DocumentCalls({pdf, out, owner, user}, options);
}

// Where a document's calls put OUTPUTFILENAME and OWNERPASSWORD.
std::size_t OutputFileStep() {
    // Counted from the end of a document's calls. The owner password is put in the step after it,
    // at + 1.
    return CallsPerDocument() - 4;
}

// EOL 1 (LF) and OutputEncoding 2 (UTF-8) where the settings file has no key: the line end and encoding of this system.
const char* kDefaults = "1 2 1 1 0 0 - -";

// Each test gets a registry of its own that names the scripted component. Run starts the console
// with it, the component logs what it is asked to do, and Calls reads that log back.
class ConsoleRun : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(registry / "pagemill.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=" +
                                                       BuildPath("tests/components/vbk_scripted_component.so") + "\n");
        // XDG_CONFIG_HOME must be set for the test program, as a string cannot be made from null.
        // The settings file lies outside the temporary folders, so one left by an earlier test is
        // removed here.
        settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kestrelmoor/Verbatik/verbatik.ini";
        std::remove(settings.c_str());
    }

    ProcessResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
        std::vector<std::string> argv{BuildPath("bin/vbkconsole")};
        argv.insert(argv.end(), args.begin(), args.end());
        // emplace leaves a value that the caller has already given, which lets a test pass another
        // registry.
        env.emplace("VBK_COMPONENT_REGISTRY", registry.path());
        env.emplace("VBK_SCRIPT_LOG", log());
        return RunProgram(argv, env);
    }

    std::string log() const { return work / "calls.log"; }
    // No log file counts as no calls, so a run that never reached the component compares as empty.
    std::vector<std::string> Calls() const {
        return FileExists(log()) ? Lines(ReadFile(log())) : std::vector<std::string>{};
    }

    // The section header is added here; options holds the key lines with their own line ends.
    void Settings(const std::string& options) {
        MakeFolders(settings.substr(0, settings.rfind('/')));
        WriteFile(settings, "[Options]\r\n" + options);
    }

    TempDir registry;
    TempDir work;
    std::string settings;
};

TEST_F(ConsoleRun, UsageNeitherReadsSettingsNorCreatesTheComponent) {
    // The config folder does not exist beforehand, so finding it afterwards would show that the
    // console went looking for its settings.
    TempDir unborn;
    const std::string config = unborn / "config";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/?"}, {"/h"}}) {
        ProcessResult r = Run(args, {{"XDG_CONFIG_HOME", config}});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.substr(0, 10), "\r\nUSAGE:\r\n");
        // The length pins the rest of the usage text, so a change to its wording has to be carried
        // here too.
        EXPECT_EQ(r.out.size(), 704u);
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(FileExists(config)) << "the settings folder was looked up";
}

TEST_F(ConsoleRun, NotUsageConvertsOneDocumentAndPrintsNothing) {
    // Usage needs "/?" or "/h" as the sole argument. "/H" differs in case and "/?" has a second
    // argument, so both are taken as document names.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {{{"/H"}, ""}, {{"/?", "x"}, "x"}};
    for (const auto& [args, output] : cases) {
        std::remove(log().c_str());
        ProcessResult r = Run(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(Calls(), Steps(args[0], output, kDefaults));
    }
}

TEST_F(ConsoleRun, DefaultsWithoutASettingsFile) {
    ProcessResult r = Run({"/d/a.pdf"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Calls(), Steps("/d/a.pdf", "", kDefaults));
}

TEST_F(ConsoleRun, ValuesComeFromTheSettingsFile) {
    Settings(
        "EOL= 1\r\nOutputEncoding=2\r\nKeepOriginalLayout= 0\r\nNoPageBreaks=65537\r\nProduceSimpleHTML= 3\r\n"
        "MaxLineLength=73.5\r\nMasterOwnerPassword=" +
        vbk::ProtectText("own er") +
        "\r\nMasterUserPassword=typed\r\nDestinationFolderPath=/out\r\nDestinationFolderSameAsPDF= 1\r\n");
    Run({"/d/a.pdf"});
    const std::vector<std::string> calls = Calls();
    // The stored 65537 arrives as 1, what is left of it in 16 bits (65537 - 65536), 73.5 as 74 and
    // "/out" with a separator added. The stored folder holds although DestinationFolderSameAsPDF
    // is 1. The x only keeps the owner's place, as "own er" has a blank.
    std::vector<std::string> expected = Steps("/d/a.pdf", "/out/", "1 2 0 1 3 74 x typed");
    expected[OutputFileStep() + 1] = "put OWNERPASSWORD text:own er";
    EXPECT_EQ(calls, expected);
}

// stored is the DestinationFolderPath of the settings file, output the text expected in
// OUTPUTFILENAME.
struct DestinationCase {
    std::vector<std::string> args;
    std::string stored;
    std::string output;
};

// A second argument wins over the stored folder and is passed on as typed. A stored folder gets a
// separator at its end if it has none, while an empty one stays empty.
TEST_F(ConsoleRun, DestinationRules) {
    const std::vector<DestinationCase> cases = {
        {{"/d/a.pdf", "/t/x.txt"}, "/s/", "/t/x.txt"},
        {{"/d/a.pdf", "/t/"}, "/s/", "/t/"},
        {{"/d/a.pdf"}, "/s", "/s/"},
        {{"/d/a.pdf"}, "/s/", "/s/"},
        {{"/d/a.pdf"}, "", ""},
    };
    for (const DestinationCase& c : cases) {
        Settings("DestinationFolderPath=" + c.stored + "\r\n");
        // The old log goes first, so that Calls holds this round's document alone.
        std::remove(log().c_str());
        Run(c.args);
        const std::vector<std::string> calls = Calls();
        // Must stop the test on a mismatch, since the next line indexes into the list.
        ASSERT_EQ(calls.size(), CallsPerDocument());
        EXPECT_EQ(calls[OutputFileStep()], "put OUTPUTFILENAME text:" + c.output) << c.stored;
    }
}

// Of these six files three are to be found: a.pdf, b.PdF, whose extension matches in any case, and
// sub/s.pdf. The others have another extension, a hidden name or a hidden folder above them.
class ConsoleFolder : public ConsoleRun {
protected:
    void SetUp() override {
        // The base sets up the registry and clears the settings, which every run here needs.
        ConsoleRun::SetUp();
        for (const char* f : {"a.pdf", "b.PdF", "c.pdfx", ".hidden.pdf", "sub/s.pdf", ".dot/x.pdf"}) {
            MakeFolders((docs / f).substr(0, (docs / f).rfind('/')));
            WriteFile(docs / f, "");
        }
    }
    // Lists documents in the order they were put. The prefix "put PDFFILENAME text:" is 21
    // characters long, so substr(21) leaves the path.
    std::vector<std::string> Converted() const {
        std::vector<std::string> docsSeen;
        for (const std::string& l : Calls())
            if (l.rfind("put PDFFILENAME text:", 0) == 0) docsSeen.push_back(l.substr(21));
        return docsSeen;
    }
    TempDir docs;
};

// As Converted does for documents, with a prefix of 24 characters.
std::vector<std::string> OutputNames(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& l : calls)
        if (l.rfind("put OUTPUTFILENAME text:", 0) == 0) names.push_back(l.substr(24));
    return names;
}

// One named output for a folder: no document replaces the text of an earlier one.
TEST_F(ConsoleFolder, ConvertsEveryDocumentIntoANameOfItsOwn) {
    Run({docs.path(), "/t/out.txt"});
    std::vector<std::string> seen = Converted();
    // The order in which a folder lists its files is not fixed, so the documents are sorted before
    // comparing. The output names below need no sorting: they are numbered in the order of the
    // calls, whichever document comes first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{docs / "a.pdf", docs / "b.PdF", docs / "sub/s.pdf"}));
    EXPECT_EQ(Calls().size(), 3u * CallsPerDocument());
    EXPECT_EQ(OutputNames(Calls()), (std::vector<std::string>{"/t/out.txt", "/t/out (2).txt", "/t/out (3).txt"}));
}

// a/report.pdf, b/report.pdf and report.PDF would all write report.txt.
TEST(ConsoleSameNames, LaterDocumentsGetTheNextFreeName) {
    struct Case {
        const char* results;
        std::vector<std::string> names;
    };
    // The first document is given the folder as typed; the later ones get a full name with the
    // next number. In the second case the first conversion returns -2 and the names stay the same.
    const std::vector<Case> cases = {
        {"0", {"/o/", "/o/report (2).txt", "/o/report (3).txt"}},
        // Names are given as documents start, so a failed document keeps its own:
        // the names do not depend on how many documents are converted at once.
        {"-2,0", {"/o/", "/o/report (2).txt", "/o/report (3).txt"}},
    };
    for (const Case& c : cases) {
        // New folders for each case, so neither the log nor the documents of the case before are
        // seen.
        TempDir registry, work, docs;
        WriteFile(registry / "pagemill.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=" +
                                                       BuildPath("tests/components/vbk_scripted_component.so") + "\n");
        for (const char* f : {"a/report.pdf", "b/report.pdf", "report.PDF"}) {
            MakeFolders((docs / f).substr(0, (docs / f).rfind('/')));
            WriteFile(docs / f, "");
        }
        const ProcessResult r =
            RunProgram({BuildPath("bin/vbkconsole"), docs.path(), "/o/"}, {{"VBK_COMPONENT_REGISTRY", registry.path()},
                                                                           {"VBK_SCRIPT_LOG", work / "calls.log"},
                                                                           {"VBK_SCRIPT_RESULTS", c.results}});
        EXPECT_EQ(OutputNames(Lines(ReadFile(work / "calls.log"))), c.names) << c.results;
    }
}

TEST_F(ConsoleFolder, SubfoldersOnlyWhenIncludeSubFoldersIsOne) {
    // 2 is not taken as on, so sub/s.pdf is left out. Without the key subfolders are included, as
    // the tests without a settings file show.
    Settings("IncludeSubFolders= 2\r\n");
    Run({docs.path()});
    std::vector<std::string> seen = Converted();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{docs / "a.pdf", docs / "b.PdF"}));
}

TEST_F(ConsoleFolder, FolderWithoutSeparatorIsOneDocument) {
    // TempDir's path ends in '/'. Without it the argument goes to the component as a document,
    // though a folder of that name exists: the separator decides.
    const std::string bare = docs.path().substr(0, docs.path().size() - 1);
    Run({bare});
    EXPECT_EQ(Converted(), std::vector<std::string>{bare});
}

TEST_F(ConsoleFolder, EmptyFolderCreatesTheComponentAndConvertsNothing) {
    TempDir empty;
    ProcessResult r = Run({empty.path()});
    // A folder with nothing to convert is a success, unlike one that is missing, which exits 1.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ConsoleFolder, FailedResultGoesOnAndExitsOne) {
    // The second of three conversions returns -2. The third is still made, and the failure shows
    // in the exit code alone.
    ProcessResult r = Run({docs.path()}, {{"VBK_SCRIPT_RESULTS", "0,-2,0"}});
    EXPECT_EQ(Converted().size(), 3u);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(ConsoleFolder, FailingCallStopsTheRunAndExitsTwo) {
    // Fails the second put of OUTPUTENCODING, the one for the second document. A call that fails
    // ends the run with 2, where a failed result would go on and end with 1.
    ProcessResult r = Run({docs.path()}, {{"VBK_SCRIPT_FAIL", "OUTPUTENCODING@2"}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> calls = Calls();
    // The first document's calls are complete. The second adds four, the failing one included as
    // it is logged too, and the third document is never started.
    EXPECT_EQ(calls.size(), CallsPerDocument() + 4u);  // the second stops at its OUTPUTENCODING
    EXPECT_EQ(calls.back(), "put OUTPUTENCODING number:2");
}

// A chain of folders below base whose path passes the system's limit (4096
// bytes), made and removed relative to each other since no path reaches the end.
class DeepFolders {
public:
    // Each level is made and opened relative to the one above, whose descriptor is then closed, so
    // one or two are open at a time. If a step fails, fd turns negative, the loop ends and made()
    // reports false.
    DeepFolders(const std::string& base, const std::string& document) : base_(base) {
        int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < kLevels && fd >= 0; ++level) {
            ::mkdirat(fd, kName.c_str(), 0755);
            const int next = ::openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        const int file = ::openat(fd, document.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        made_ = fd >= 0 && file >= 0;
        if (file >= 0) ::close(file);
        if (fd >= 0) ::close(fd);
    }
    // Starts again from base, since no descriptor is kept. Declare the object after the TempDir
    // that holds base: it is then destroyed first, while base still exists.
    ~DeepFolders() { Remove(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), kLevels); }
    bool made() const { return made_; }

private:
    // Takes over fd and closes it. The levels below are emptied first, because a folder can be
    // removed only when nothing is left in it. Files directly in base are deleted as well, such as
    // mixed/near.pdf.
    static void Remove(int fd, int levels) {
        if (fd < 0) return;
        if (levels > 0) Remove(::openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), levels - 1);
        // closedir closes the descriptor it was given, so it gets a duplicate; fd is still needed
        // to remove the subfolder.
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(dir))
                if (e->d_type != DT_DIR) ::unlinkat(fd, e->d_name, 0);
            ::closedir(dir);
        }
        if (levels > 0) ::unlinkat(fd, kName.c_str(), AT_REMOVEDIR);
        ::close(fd);
    }
    // 24 levels of 200 characters and a separator make 24 * 201 = 4824 bytes, past the limit of
    // 4096, while each name alone stays below the usual 255.
    static constexpr int kLevels = 24;
    inline static const std::string kName = std::string(200, 'd');
    std::string base_;
    bool made_ = false;
};

// A named folder that cannot be read, and folders met that cannot be read, are
// failures; whatever else was found is converted all the same.
TEST_F(ConsoleRun, FoldersThatCannotBeReadExitOne) {
    TempDir docs;
    MakeFolders(docs / "onlydeep");
    MakeFolders(docs / "mixed");
    WriteFile(docs / "mixed/near.pdf", "");
    // Both chains must outlive the runs below, as their destructors take them down.
    DeepFolders onlyDeep(docs / "onlydeep", "far.pdf");
    DeepFolders mixedDeep(docs / "mixed", "far.pdf");
    ASSERT_TRUE(onlyDeep.made() && mixedDeep.made());
    struct Case {
        std::string folder;
        std::vector<std::string> converted;
    };
    // All four exit 1. The last shows that near.pdf is converted although the chain beside it
    // cannot be followed to its end.
    const std::vector<Case> cases = {
        {docs / "missing/", {}},
        {docs / "mixed/near.pdf/", {}},  // a file, not a folder
        {docs / "onlydeep/", {}},
        {docs / "mixed/", {docs / "mixed/near.pdf"}},
    };
    for (const Case& c : cases) {
        std::remove(log().c_str());
        const ProcessResult r = Run({c.folder});
        EXPECT_EQ(r.exitCode, 1) << c.folder;
        EXPECT_EQ(r.out, "") << c.folder;
        std::vector<std::string> converted;
        for (const std::string& l : Calls())
            if (l.rfind("put PDFFILENAME text:", 0) == 0) converted.push_back(l.substr(21));
        EXPECT_EQ(converted, c.converted) << c.folder;
    }
    // Without subfolders the deep ones are not met: nothing failed.
    Settings("IncludeSubFolders=0\r\n");
    // The same folder as the last case, now with exit code 0.
    EXPECT_EQ(Run({docs / "mixed/"}).exitCode, 0);
}

// A subfolder the user may not read (root reads every folder, so only for others).
TEST_F(ConsoleRun, ASubfolderThatMayNotBeReadExitsOne) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir docs;
    WriteFile(docs / "a.pdf", "");
    MakeFolders(docs / "closed");
    WriteFile(docs / "closed/b.pdf", "");
    ASSERT_EQ(::chmod((docs / "closed").c_str(), 0), 0);
    // The mode is put back right after the run, before any check, so that the folder can be
    // cleaned up whatever the checks find.
    const ProcessResult r = Run({docs.path()});
    ::chmod((docs / "closed").c_str(), 0755);
    EXPECT_EQ(r.exitCode, 1);
    // a.pdf is converted all the same; b.pdf in the closed folder is not reached.
    EXPECT_EQ(Calls().size(), CallsPerDocument());
}

TEST_F(ConsoleRun, MissingComponentExitsTwoQuietly) {
    TempDir emptyRegistry;
    // Run keeps this registry instead of the fixture's, so no component is registered. The exit
    // code is 2, as for a failing call, and not the 1 of a failed document.
    ProcessResult r = Run({"/d/a.pdf"}, {{"VBK_COMPONENT_REGISTRY", emptyRegistry.path()}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
