// Starts the real verbatik on its own Xvfb display with a private HOME, looks at
// it, drives it with the keyboard and checks what it leaves on disk.
#include "core/ConversionCall.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/OptionRows.h"
#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The status lines (Seccomp, NoNewPrivs) of each component host the program started.
std::vector<std::map<std::string, std::string>> HostStatusesOf(pid_t program) {
    std::vector<std::map<std::string, std::string>> hosts;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "status");
        std::map<std::string, std::string> status;
        for (std::string line; std::getline(in, line);) {
            const auto colon = line.find(':');
            const auto value = line.find_first_not_of(" \t", colon + 1);
            if (colon != std::string::npos && value != std::string::npos)
                status[line.substr(0, colon)] = line.substr(value);
        }
        if (status["Name"] == "vbkhost" && status["PPid"] == std::to_string(program)) hosts.push_back(status);
    }
    return hosts;
}

using vbk::test::BuildPath;
using vbk::test::FileExists;
using vbk::test::MakeFolders;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;
using vbk::test::WriteFile;

// A child process started with extra environment variables.
using Child = vbk::test::BackgroundProgram;

// One Xvfb server for the whole suite, on the display number it chooses itself.
class Display {
public:
    // Xvfb picks a free display number and writes it to the pipe's write end, whose number it gets
    // as -displayfd. Runs side by side thus need not agree on a number.
    Display() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_ =
            std::make_unique<Child>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                                             "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                    std::map<std::string, std::string>{}, fds[1]);
        ::close(fds[1]);
        char buffer[32] = {};
        // Blocks until Xvfb has written its number. Our own copy of the write end is closed by
        // now, so a server that exits early shows as end of file and not as a hang. One byte of
        // the zeroed buffer stays free, which keeps the text terminated.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
        ::close(fds[0]);
        // "99\n" becomes ":99". With nothing read the name stays empty, and SetUp takes that as a
        // server that did not start.
        if (n > 0)
            name_ = ":" + std::string(buffer, std::string(buffer).find_first_of("\n") == std::string::npos
                                                  ? static_cast<std::size_t>(n)
                                                  : std::string(buffer).find_first_of("\n"));
    }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

// Shared by the tests of the fixture below; set before the first of them runs and null again after
// the last.
Display* display = nullptr;

class GuiProgram : public testing::Test {
protected:
    static void SetUpTestSuite() { display = new Display; }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test's body from running, so no test waits for
        // windows on a display that is not there.
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        // Each run gets a configuration folder of its own, empty at the start.
        config_ = configHome_.path();
        // Appended without a separator, so the path must end in a slash. The folder itself is not
        // made here: tests that store files first make it, and the first-start tests need it
        // absent.
        settingsFolder_ = config_ + "Kestrelmoor/Verbatik/";
        MakeFolders(registry_.path());
    }

    // A registry folder holding the scripted component under PAGEMILL's ProgID.
    void RegisterComponent() {
        // The ProgID stands both in the file's name and inside it, and the two must agree with the
        // constant the program uses. A test that skips this call starts the program with an empty
        // registry folder.
        WriteFile(registry_ / (std::string(vbk::kPageMillProgId) + ".component"),
                  "[Component]\nProgID=" + std::string(vbk::kPageMillProgId) +
                      "\nKind=library\nPath=" + BuildPath("tests/components/vbk_scripted_component.so") + "\n");
    }

    std::unique_ptr<Child> Start(const std::string& program = BuildPath("bin/verbatik"),
                                 const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> environment{{"DISPLAY", display->name()},
                                                       {"QT_QPA_PLATFORM", "xcb"},
                                                       {"XDG_CONFIG_HOME", config_},
                                                       {"VBK_COMPONENT_REGISTRY", registry_.path()},
                                                       {"VBK_SCRIPT_LOG", registry_ / "calls.log"}};
        environment.insert(environment_.begin(), environment_.end());
        return std::make_unique<Child>(argv, environment);
    }

    std::string X(const std::vector<std::string>& args) {
        // A search with --sync waits for as long as no window matches. The timeout ends it after
        // 60 seconds with empty output, which the callers' checks for an empty id turn into a
        // failure.
        std::vector<std::string> argv{"/usr/bin/timeout", "60"};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = RunProgram(argv, {{"DISPLAY", display->name()}});
        std::string out = result.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    // The id of the first window with this exact title, waiting until it is mapped.
    // A search that meets a window being destroyed (the last test's) fails at
    // once with nothing found: it is made again.
    std::string WaitForWindow(const std::string& title) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string ids;
        while (ids.empty() && std::chrono::steady_clock::now() < until) {
            ids = X({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
            if (ids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ids.substr(0, ids.find('\n'));
    }

    // The ids of the mapped windows with this exact title, one a line.
    std::string VisibleWindows(const std::string& title) {
        // Without --sync the search answers at once, so empty text means that no such window is
        // mapped now. That makes it fit for checking that a box has gone.
        return X({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    }

    void Screenshot(const std::string& window, const std::string& name) {
        const std::string file = BuildPath("tests/e2e/" + name);
        MakeFolders(BuildPath("tests/e2e"));
        X({"/usr/bin/import", "-window", window, file});
        // The exit code of import is not looked at; the file on disk is the evidence that the
        // picture was taken.
        EXPECT_TRUE(FileExists(file)) << file;
    }

    void Press(const std::string& window, const std::string& keys) {
        // windowfocus sets the X input focus directly and so works without a window manager, which
        // windowactivate would need. The keys that follow go to the focused window, hence --sync
        // before them.
        X({"/usr/bin/xdotool", "windowfocus", "--sync", window});
        X({"/usr/bin/xdotool", "key", "--clearmodifiers", keys});
    }

    TempDir configHome_;
    std::string config_;
    std::string settingsFolder_;
    TempDir registry_;
    std::map<std::string, std::string> environment_;  // more for the program of one test
};

// Splits at line feeds and drops carriage returns, so CRLF and LF files compare alike. Blank lines
// are kept, and a last line without an end counts: "a\r\n\r\nb" gives "a", "" and "b", while "a\n"
// gives just "a".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(GuiProgram, FirstStartWritesEveryKeyWithItsDefault) {
    RegisterComponent();
    ASSERT_FALSE(FileExists(settingsFolder_ + "verbatik.ini"));
    auto program = Start();
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    X({"/usr/bin/xdotool", "sleep", "0.5"});  // let the first paint finish before the picture
    Screenshot(window, "verbatik-main-window.png");
    const std::string geometry = X({"/usr/bin/xdotool", "getwindowgeometry", window});
    EXPECT_NE(geometry.find("Geometry: 473x486"), std::string::npos) << geometry;
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
    const std::vector<std::string> expected = {
        "[Preferences]",
        "WindowWidth= 473",
        "WindowHeight= 486",
        "CurrentFolder=",
        "[Options]",
        "SaveCurrentJobOnExit= 1",
        "IncludeSubFolders= 1",
        "PromptForPasswords= 1",
        "MasterOwnerPassword=",
        "MasterUserPassword=",
        "EOL= 1",
        "OutputEncoding= 2",
        "KeepOriginalLayout= 1",
        "NoPageBreaks= 1",
        "ProduceSimpleHTML= 0",
        "MaxLineLength= 0",
        "DestinationFolderPath=",
        "DestinationFolderSameAsPDF= 1",
    };
    const std::vector<std::string> written = Lines(ReadFile(settingsFolder_ + "verbatik.ini"));
    EXPECT_EQ(vbk::test::Among(written, expected), expected);
    EXPECT_EQ(vbk::test::KeysOf(written), vbk::test::SettingsFileKeys());
}

TEST_F(GuiProgram, StoredSettingsComeBackAtExit) {
    RegisterComponent();
    MakeFolders(settingsFolder_);
    // Two values are meant to come back changed: height 300 is shown and saved as 486, and
    // /srv/out gains a closing slash. Width 600 and the option numbers come back as stored.
    WriteFile(settingsFolder_ + "verbatik.ini",
              "[Preferences]\nWindowWidth=600\nWindowHeight=300\n[Options]\nEOL=5\nKeepOriginalLayout=2\n"
              "DestinationFolderSameAsPDF=2\nDestinationFolderPath=/srv/out\nSaveCurrentJobOnExit=0\n");
    auto program = Start();
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    const std::string geometry = X({"/usr/bin/xdotool", "getwindowgeometry", window});
    EXPECT_NE(geometry.find("Geometry: 600x486"), std::string::npos) << geometry;
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
    const std::string text = ReadFile(settingsFolder_ + "verbatik.ini");
    // Each line is looked for by itself, so order and other keys do not matter here. The line end
    // in each text keeps "EOL= 5" from matching a longer number such as 50.
    for (const char* line :
         {"WindowWidth= 600\n", "WindowHeight= 486\n", "EOL= 5\n", "KeepOriginalLayout= 2\n",
          "DestinationFolderSameAsPDF= 2\n", "DestinationFolderPath=/srv/out/\n", "SaveCurrentJobOnExit= 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST_F(GuiProgram, MissingComponentShowsTheMessageAndTouchesNothing) {
    MakeFolders(settingsFolder_);
    // The mix of CRLF, LF and a comment line makes a rewrite visible: the contents are compared
    // byte for byte, so merely loading and saving the settings would be likely to show.
    const std::map<std::string, std::string> files = {
        {"verbatik.ini", "[Options]\r\nEOL=2\r\n; kept as it is\r\n"},
        {"PDFDocumentsList.txt", "/docs/a.pdf\n/docs/b.pdf\n"},
        {"TextFilesList.txt", "/docs/a.txt\n"},
    };
    for (const auto& [name, content] : files) WriteFile(settingsFolder_ + name, content);
    auto program = Start();  // the registry folder is empty
    // The message box bears the same title as the main window. That it is the box shows in the
    // next steps: Return alone ends the program.
    const std::string box = WaitForWindow("Verbatik");
    ASSERT_FALSE(box.empty());
    Screenshot(box, "verbatik-missing-component.png");
    Press(box, "Return");
    EXPECT_EQ(program->wait(), 0);
    for (const auto& [name, content] : files) EXPECT_EQ(ReadFile(settingsFolder_ + name), content) << name;
    int entries = 0;
    for (const char* name : {"verbatik.ini", "PDFDocumentsList.txt", "TextFilesList.txt"})
        entries += FileExists(settingsFolder_ + name) ? 1 : 0;
    EXPECT_EQ(entries, 3);
    // Start passes this path as VBK_SCRIPT_LOG, so its absence shows that nothing was logged
    // there.
    EXPECT_FALSE(FileExists(registry_ / "calls.log"));
}

// Downloads left by a Verbatik that was killed go when the next one starts;
// a file just made (perhaps not yet locked) and other names stay.
TEST_F(GuiProgram, LeftoverDownloadsGoAtStart) {
    namespace fs = std::filesystem;
    TempDir tmp;
    // The three names separate the two conditions. The first two have 16 hex digits after "vbk"
    // and differ in age; the third is as old as the first but has just 4 digits.
    const std::string leftover = tmp / "vbk00112233445566ff.tmp";
    const std::string fresh = tmp / "vbk0011223344556677.tmp";
    const std::string other = tmp / "vbk1234.tmp";
    for (const std::string& file : {leftover, fresh, other}) WriteFile(file, "x");
    // Ageing both files by an hour means that the short name alone can be what saves the third
    // one, and youth alone what saves the second.
    for (const std::string& file : {leftover, other})
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    RegisterComponent();
    const char* saved = std::getenv("TMPDIR");
    // The text is copied before setenv runs, since the pointer from getenv may no longer be valid
    // after the variable changes.
    const std::string previous = saved ? saved : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // The child takes over the environment at its start, so TMPDIR needs to point at the test's
    // folder just around this call.
    auto program = Start();
    // From here saved merely tells whether the variable was set at all; its value comes from the
    // copy. Later tests in this process thus find TMPDIR as it was, or unset.
    saved ? ::setenv("TMPDIR", previous.c_str(), 1) : ::unsetenv("TMPDIR");
    ASSERT_FALSE(WaitForWindow("Verbatik").empty());
    // Checked once the window shows, so the clearing has to be done by then.
    EXPECT_FALSE(FileExists(leftover));
    EXPECT_TRUE(FileExists(fresh));
    EXPECT_TRUE(FileExists(other));
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(), -1);  // ended by the signal, as before
}

TEST_F(GuiProgram, MissingComponentOnAFirstStartCreatesNothing) {
    namespace fs = std::filesystem;
    // Without this the same check at the end would prove nothing about the program.
    ASSERT_TRUE(fs::is_empty(config_));
    auto program = Start();
    const std::string box = WaitForWindow("Verbatik");
    ASSERT_FALSE(box.empty());
    Press(box, "Return");
    EXPECT_EQ(program->wait(), 0);
    // An empty folder inside would count as well, so even creating the settings folder fails the
    // test.
    EXPECT_TRUE(fs::is_empty(config_));
}

TEST_F(GuiProgram, InstalledProgramRunsFromItsPrefix) {
    RegisterComponent();
    TempDir prefix;
    // Installs the build tree into a temporary prefix, so the test runs the files the install
    // rules produce and not those in the build folder. VBK_CMAKE_COMMAND has to be defined by the
    // build.
    const auto install = RunProgram({VBK_CMAKE_COMMAND, "--install", BuildPath(""), "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.out;
    const std::string program = prefix / "bin/verbatik";
    ASSERT_TRUE(FileExists(program));
    EXPECT_TRUE(FileExists(prefix / "share/applications/verbatik.desktop"));
    auto run = Start(program);
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    Press(window, "ctrl+q");
    EXPECT_EQ(run->wait(), 0);
    // A default found in the saved file shows that the installed copy started, quit and wrote its
    // settings.
    EXPECT_NE(ReadFile(settingsFolder_ + "verbatik.ini").find("DestinationFolderSameAsPDF= 1"), std::string::npos);
}

// "Open With" in a file manager: the named PDF files and the folders' PDF files
// are listed in the order given, after the job the last session left; a text
// file, a missing path and a second mention of a listed document are not.
TEST_F(GuiProgram, CommandLineFilesAndFoldersAreAdded) {
    RegisterComponent();
    MakeFolders(settingsFolder_);
    // No such document is made by the test; its entry is expected to stay in the list all the
    // same.
    WriteFile(settingsFolder_ + "PDFDocumentsList.txt", "/kept/from/last.pdf\n");
    TempDir docs;
    MakeFolders(docs / "folder/sub");
    // The upper-case extension and the nested folder are part of the check: c.PDF must be found by
    // way of "folder/" alone.
    for (const char* name : {"a.pdf", "folder/b.pdf", "folder/sub/c.PDF"}) WriteFile(docs / name, "%PDF-1.4\n");
    WriteFile(docs / "notes.txt", "not a document\n");
    WriteFile(docs / "folder/readme.txt", "not a document\n");
    // Five arguments lead to three new entries: a.pdf, then b.pdf and c.PDF from the folder. The
    // text file and the missing path drop out, and the last argument repeats a document the folder
    // already brought.
    auto program = Start(BuildPath("bin/verbatik"), {docs / "a.pdf", docs / "folder/", docs / "notes.txt",
                                                     docs / "missing.pdf", docs / "folder/b.pdf"});
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    X({"/usr/bin/xdotool", "sleep", "0.5"});
    Screenshot(window, "verbatik-command-line.png");
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
    const std::vector<std::string> listed = Lines(ReadFile(settingsFolder_ + "PDFDocumentsList.txt"));
    // Fatal, because the lines below index up to listed[3].
    ASSERT_EQ(listed.size(), 4u) << ReadFile(settingsFolder_ + "PDFDocumentsList.txt");
    EXPECT_EQ(listed[0], "/kept/from/last.pdf");
    EXPECT_EQ(listed[1], docs / "a.pdf");
    // The folder's documents in its scan order, which the folder-scan tests pin down.
    const std::vector<std::string> fromFolder(listed.begin() + 2, listed.end());
    // Either order of the two is accepted here.
    EXPECT_TRUE(fromFolder == (std::vector<std::string>{docs / "folder/b.pdf", docs / "folder/sub/c.PDF"}) ||
                fromFolder == (std::vector<std::string>{docs / "folder/sub/c.PDF", docs / "folder/b.pdf"}))
        << listed[2] << " " << listed[3];
}

// Every dialog the menus open, reached with the keyboard alone; the pictures are
// the ones the user's manual shows (jobs/help/images).
TEST_F(GuiProgram, MenusOpenEveryDialogFromTheKeyboard) {
    RegisterComponent();
    MakeFolders(settingsFolder_);
    // The paths are there for the picture and need not exist; the last entry is a web address,
    // which the list holds just like a file.
    WriteFile(settingsFolder_ + "PDFDocumentsList.txt",
              "/home/ana/Documents/Annual report 2025.pdf\n/home/ana/Documents/Invoices/March.pdf\n"
              "/home/ana/Documents/Invoices/April.pdf\nhttps://verbatik.example.org/sample.pdf\n");
    WriteFile(settingsFolder_ + "TextFilesList.txt", "/home/ana/Documents/Annual report 2025.txt\n");
    auto program = Start();
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    X({"/usr/bin/xdotool", "sleep", "0.5"});
    Screenshot(window, "verbatik-job.png");
    // The keys are pressed with the File menu open. Right moves on to the next menu and Left wraps
    // round from the first to the last, so "Right Right p" is the item with the letter p in the
    // third menu. A menu or letter that changes has to be changed here too.
    const struct {
        const char* keys;
        const char* title;
        const char* picture;
        const char* close;
    } dialogs[] = {
        {"w", "Add Web-based PDF", "verbatik-web-pdf.png", "Escape"},
        {"Right w", "Word Wrap", "verbatik-word-wrap.png", "Return"},  // it has no Cancel
        {"Right r", "Page Range", "verbatik-page-range.png", "Escape"},
        {"Right Right p", "Password Settings", "verbatik-password-settings.png", "Escape"},
        {"Left a", "About", "verbatik-about.png", "Return"},
    };
    for (const auto& dialog : dialogs) {
        Press(window, "alt+f");
        // The pause of 100 ms between keys gives each menu time to open before the next letter
        // arrives.
        std::vector<std::string> keys = {"/usr/bin/xdotool", "key", "--delay", "100"};
        // Cuts the text at its blanks, because xdotool wants each key as an argument of its own:
        // "Right w" becomes "Right" and "w". Without a blank left, rest becomes empty and the loop
        // ends.
        for (std::string rest = dialog.keys; !rest.empty();) {
            const auto blank = rest.find(' ');
            keys.push_back(rest.substr(0, blank));
            rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
        }
        X(keys);
        const std::string box = WaitForWindow(dialog.title);
        ASSERT_FALSE(box.empty()) << dialog.title;
        X({"/usr/bin/xdotool", "sleep", "0.3"});
        Screenshot(box, dialog.picture);
        // Press focuses the box first, which is needed since no window manager hands the focus to
        // new windows.
        Press(box, dialog.close);
        // Lets the dialog close before the next round sends alt+f to the main window.
        X({"/usr/bin/xdotool", "sleep", "0.3"});
    }
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
}

// What a user sees: the window under a real window manager, with its title bar.
// The outer size, title bar included, is the layout's 473 x 486; the picture is
// kept for a person to look at.
TEST_F(GuiProgram, UnderAWindowManagerTheFrameKeepsTheLayoutSize) {
    if (!FileExists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed (scripts/deps.sh installs it)";
    RegisterComponent();
    // Declared before the program and therefore destroyed after it, so the window is managed for
    // its whole life. It goes at the end of this test, which leaves the other tests their bare
    // display.
    Child manager({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", display->name()}});
    X({"/usr/bin/xdotool", "sleep", "1"});  // the manager takes the screen first
    auto program = Start();
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    X({"/usr/bin/xdotool", "sleep", "1"});
    // The client area, and the frame the window manager drew around it.
    const std::string client = X({"/usr/bin/xwininfo", "-id", window});
    // Reads the number that follows a label in xwininfo's text; atoi skips the blanks between
    // them. The search minds case, so "Width:" passes over "Border width:". A missing label gives
    // -1.
    auto field = [&](const std::string& name) {
        const auto at = client.find(name);
        return at == std::string::npos ? -1 : std::atoi(client.c_str() + at + name.size());
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    const std::string extents = X({"/usr/bin/xprop", "-id", window, "_NET_FRAME_EXTENTS"});
    // The property lists left, right, top and bottom in that order. If it is not set, xprop prints
    // other text, no number is read and the test stops before using the zeros.
    ASSERT_EQ(
        std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top, &bottom), 4)
        << extents;
    EXPECT_GT(top, 10) << "no title bar: " << extents;
    // xwininfo gives the corner of the client area; taking off the left and top extents leads to
    // the frame's corner.
    const int x = field("Absolute upper-left X:") - left, y = field("Absolute upper-left Y:") - top;
    // For example, extents of 1, 1, 20 and 5 need a client area of 471 x 461: 471 + 2 is 473, and
    // 461 + 25 is 486.
    const int width = field("Width:") + left + right, height = field("Height:") + top + bottom;
    EXPECT_EQ(width, 473) << client << extents;
    EXPECT_EQ(height, 486) << client << extents;
    const std::string file = BuildPath("tests/e2e/verbatik-openbox.png");
    // Cut out of the root window, because a picture of the client window alone would lack the
    // title bar.
    X({"/usr/bin/import", "-window", "root", "-crop",
       std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y), file});
    EXPECT_TRUE(FileExists(file));
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
}

// The client windows from bottom to top, as the window manager stacks them.
std::vector<unsigned long> Stacking(const std::string& xpropLine) {
    std::vector<unsigned long> ids;
    // Each search starts two characters on, past the "0x" just found, and stoul stops at the
    // comma: "0x1a, 0x2b" gives 26 and 43. A line without ids gives an empty list.
    for (std::size_t at = xpropLine.find("0x"); at != std::string::npos; at = xpropLine.find("0x", at + 2))
        ids.push_back(std::stoul(xpropLine.substr(at), nullptr, 16));
    return ids;
}

// A box a dialog raises is that dialog's: mapped above it and above the main
// window, where the user can answer it, and the dialog comes back when it is.
TEST_F(GuiProgram, ABoxRaisedFromADialogIsShownAboveIt) {
    if (!FileExists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed (scripts/deps.sh installs it)";
    RegisterComponent();
    Child manager({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", display->name()}});
    X({"/usr/bin/xdotool", "sleep", "1"});
    auto program = Start();
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    X({"/usr/bin/xdotool", "sleep", "0.5"});
    const std::string typed[] = {"hello world", "ftp://x"};
    for (const std::string& text : typed) {
        Press(window, "alt+f");
        X({"/usr/bin/xdotool", "key", "--delay", "100", "w"});
        const std::string dialog = WaitForWindow("Add Web-based PDF");
        ASSERT_FALSE(dialog.empty()) << text;
        X({"/usr/bin/xdotool", "sleep", "0.3"});
        X({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+a"});
        X({"/usr/bin/xdotool", "type", "--delay", "50", text});
        X({"/usr/bin/xdotool", "key", "Return"});
        const std::string box = WaitForWindow("Invalid URL");
        ASSERT_FALSE(box.empty()) << text;
        X({"/usr/bin/xdotool", "sleep", "0.5"});
        const std::vector<unsigned long> order = Stacking(X({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"}));
        // Where the window of this title stands in the stacking order (-1: not managed).
        auto place = [&](const std::string& title) {
            for (const std::string& id : Lines(VisibleWindows(title))) {
                const auto at = std::find(order.begin(), order.end(), std::stoul(id));
                if (at != order.end()) return static_cast<int>(at - order.begin());
            }
            return -1;
        };
        EXPECT_GE(place("Verbatik"), 0) << text;
        EXPECT_GT(place("Add Web-based PDF"), place("Verbatik")) << text;
        EXPECT_EQ(place("Invalid URL"), static_cast<int>(order.size()) - 1) << text << ": the box is not on top";
        EXPECT_NE(VisibleWindows("Invalid URL").find(X({"/usr/bin/xdotool", "getactivewindow"})), std::string::npos)
            << text << ": the box does not have the focus";
        const std::string picture =
            BuildPath("tests/e2e/verbatik-invalid-url-" + std::to_string(&text - typed) + ".png");
        X({"/usr/bin/import", "-window", "root", picture});
        EXPECT_TRUE(FileExists(picture));
        // Answered with the keyboard, the box goes and the dialog is the user's again.
        X({"/usr/bin/xdotool", "key", "Return"});
        X({"/usr/bin/xdotool", "sleep", "0.5"});
        EXPECT_EQ(VisibleWindows("Invalid URL"), "") << text;
        EXPECT_NE(VisibleWindows("Add Web-based PDF").find(X({"/usr/bin/xdotool", "getactivewindow"})),
                  std::string::npos)
            << text;
        X({"/usr/bin/xdotool", "key", "Escape"});
        X({"/usr/bin/xdotool", "sleep", "0.5"});
        EXPECT_EQ(VisibleWindows("Add Web-based PDF"), "") << text;
    }
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
}

// Cancel during one big document with the real PAGEMILL in its host: the run
// ends at once, with the click greying the button, and leaves the older text
// of that name as it was and nothing else.
// The document is held in the component's host until Cancel has been pressed,
// however fast the machine: Cancel must stop it there and then.
TEST_F(GuiProgram, CancelStopsTheDocumentInFlightAtOnce) {
    using Clock = std::chrono::steady_clock;
    WriteFile(registry_ / (std::string(vbk::kPageMillProgId) + ".component"),
              "[Component]\nProgID=" + std::string(vbk::kPageMillProgId) +
                  "\nKind=server\nPath=" + BuildPath("tests/components/vbk_scripted_component.so") + "\n");
    const std::string gate = registry_ / "gate";
    MakeFolders(gate);
    environment_["VBK_SCRIPT_GATE"] = gate;
    TempDir docs;
    WriteFile(docs / "big.pdf", "%PDF-1.4 held until Cancel\n");
    WriteFile(docs / "big.txt", "older text\n");
    MakeFolders(settingsFolder_);
    WriteFile(settingsFolder_ + "PDFDocumentsList.txt", docs / "big.pdf" + "\n");

    auto program = Start();
    const std::string window = WaitForWindow("Verbatik");
    ASSERT_FALSE(window.empty());
    Press(window, "ctrl+d");
    const auto pressed = Clock::now();
    while (!FileExists(gate + "/begun") && Clock::now() - pressed < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(FileExists(gate + "/begun")) << "the document never reached the component";
    // The host converting the document runs confined.
    const auto hosts = HostStatusesOf(program->pid());
    EXPECT_FALSE(hosts.empty());
    for (auto status : hosts) {
        EXPECT_EQ(status["Seccomp"], "2");
        EXPECT_EQ(status["NoNewPrivs"], "1");
    }
    Press(window, "Return");  // the Cancel button is the default button while work runs
    const auto clicked = Clock::now();
    Screenshot(window, "verbatik-cancel-clicked.png");
    // The final box is a second window of that title.
    std::string box;
    while (Clock::now() - clicked < std::chrono::seconds(60)) {
        const std::string ids = X({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Verbatik$"});
        for (const std::string& id : Lines(ids))
            if (id != window) box = id;
        if (!box.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto ended = Clock::now() - clicked;
    ASSERT_FALSE(box.empty());
    EXPECT_LT(ended, std::chrono::seconds(2))
        << "the run went on for " << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()
        << " ms after Cancel";
    X({"/usr/bin/xdotool", "sleep", "0.3"});
    Screenshot(box, "verbatik-cancelled.png");
    Press(box, "Return");
    Press(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0);
    EXPECT_TRUE(ReadFile(docs / "big.txt") == "older text\n") << "the older text was replaced";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(docs.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2) << "something was left beside the document";
    EXPECT_EQ(ReadFile(settingsFolder_ + "TextFilesList.txt").find("big.txt"), std::string::npos);
}

}  // namespace
