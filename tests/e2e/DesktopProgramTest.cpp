// The real verbatik as a desktop user meets it: its own Xvfb display with
// openbox, a desktop made up in temporary XDG folders and a PATH of stand-in
// programs, real pointer clicks and keys through xdotool, and pictures of the
// screen in the test's output folder.
#include "core/ConversionCall.h"
#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vbk::test::BackgroundProgram;
using vbk::test::BuildPath;
using vbk::test::FileExists;
using vbk::test::MakeFolders;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;
using vbk::test::WriteFile;

bool WaitUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A child that has not ended (one waiting to be reaped has).
bool Running(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
    return false;
}

// Xvfb on a display number of its own choosing, with openbox managing its windows.
class Desktop {
public:
    Desktop() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_ = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp"},
            std::map<std::string, std::string>{}, true);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        // openbox is managing once it lists what it supports on the root window
        // (xdotool needs _NET_ACTIVE_WINDOW). One that left while starting, as
        // seen on a loaded machine, is started again.
        for (int attempt = 0; attempt < 3 && !managing(); ++attempt) {
            openbox_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                                           std::map<std::string, std::string>{{"DISPLAY", display_}});
            WaitUntil([this] { return managing() || !Running(openbox_->pid()); }, 60);
        }
    }
    bool managing() const {
        return openbox_ && Running(openbox_->pid()) &&
               X({"/usr/bin/xprop", "-root", "_NET_SUPPORTED"}).find("_NET_ACTIVE_WINDOW") != std::string::npos;
    }
    const std::string& display() const { return display_; }

    std::string X(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"/usr/bin/timeout", "30"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out = RunProgram(argv, {{"DISPLAY", display_}}).out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

private:
    std::unique_ptr<BackgroundProgram> server_;
    std::unique_ptr<BackgroundProgram> openbox_;
    std::string display_;
};

Desktop* desktop = nullptr;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A grey picture of part of the screen, one byte a pixel.
struct Grey {
    int width = 0, height = 0;
    std::vector<int> pixels;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class DesktopProgram : public testing::Test {
protected:
    static void SetUpTestSuite() { desktop = new Desktop; }
    static void TearDownTestSuite() {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(desktop->display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(desktop->managing()) << "openbox does not manage the display";
        settings_ = root_ / "config/Kestrelmoor/Verbatik/";
        MakeFolders(settings_);
        MakeFolders(root_ / "bin");
        MakeFolders(root_ / "data/applications");
        MakeFolders(root_ / "registry");
        // The system's file types, but none of its applications.
        MakeFolders(root_ / "system");
        std::filesystem::create_directory_symlink("/usr/share/mime", root_ / "system/mime");
        WriteFile(root_ / ("registry/" + std::string(vbk::kPageMillProgId) + ".component"),
                  "[Component]\nProgID=" + std::string(vbk::kPageMillProgId) +
                      "\nKind=library\nPath=" + BuildPath("tests/components/vbk_scripted_component.so") + "\n");
        MakeFolders(Pictures());
    }

    std::string X(const std::vector<std::string>& args) { return desktop->X(args); }

    // The job the program finds at start: these PDF documents and text files, made on disk.
    void Job(const std::vector<std::string>& pdfs, const std::vector<std::string>& texts) {
        std::string pdfList, textList;
        for (const std::string& name : pdfs) {
            WriteFile(root_ / ("docs/" + name), "%PDF-1.4\n");
            pdfList += root_ / ("docs/" + name) + "\r\n";
        }
        for (const std::string& name : texts) {
            WriteFile(root_ / ("docs/" + name), "text\n");
            textList += root_ / ("docs/" + name) + "\r\n";
        }
        WriteFile(settings_ + "PDFDocumentsList.txt", pdfList);
        WriteFile(settings_ + "TextFilesList.txt", textList);
    }

    // A stand-in program on the program's PATH that writes what it was started
    // with (arguments, its standard streams, process and session ids) to its log.
    std::string FakeProgram(const std::string& name) {
        const std::string script = root_ / ("bin/" + name);
        const std::string log = root_ / (name + ".log");
        // The streams are read before the log is opened, which takes the place of one.
        WriteFile(script,
                  "#!/bin/sh\n"
                  "fds=$(for fd in 0 1 2; do echo \"fd$fd: $(/usr/bin/readlink /proc/$$/fd/$fd)\"; done)\n"
                  "{\n  echo \"args: $*\"\n  echo \"$fds\"\n"
                  "  echo \"pid: $$\"\n  echo \"sid: $(/usr/bin/ps -o sid= -p $$ | /usr/bin/tr -d ' ')\"\n"
                  "} > " +
                      log + ".part\n/usr/bin/mv " + log + ".part " + log + "\n");
        ::chmod(script.c_str(), 0755);
        return log;
    }

    void Application(const std::string& file, const std::string& body) {
        WriteFile(root_ / ("data/applications/" + file), "[Desktop Entry]\nType=Application\n" + body);
    }

    void Start(const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> env{{"DISPLAY", desktop->display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"HOME", root_.path()},
                                               {"XDG_CONFIG_HOME", root_ / "config"},
                                               {"XDG_CONFIG_DIRS", root_ / "none"},
                                               {"XDG_DATA_HOME", root_ / "data"},
                                               {"XDG_DATA_DIRS", root_ / "system"},
                                               {"PATH", root_ / "bin"},
                                               {"TERMINAL", ""},
                                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root_ / "no-bus"},
                                               {"VBK_COMPONENT_REGISTRY", root_ / "registry"},
                                               {"VBK_SCRIPT_LOG", root_ / "calls.log"}};
        for (const auto& [name, value] : extra) env[name] = value;
        program_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{BuildPath("bin/verbatik")}, env);
        window_ = WaitForWindow("Verbatik");
        ASSERT_FALSE(window_.empty());
        X({"/usr/bin/xdotool", "sleep", "0.5"});
        client_ = Geometry(window_);
    }

    void Quit() {
        Key(window_, "ctrl+q");
        EXPECT_EQ(program_->wait(), 0);
    }

    std::string WaitForWindow(const std::string& title) {
        const std::string ids =
            X({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return ids.substr(0, ids.find('\n'));
    }

    bool WindowShown(const std::string& title) {
        return !X({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).empty();
    }

    Rect Geometry(const std::string& window) {
        std::istringstream lines(X({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
        Rect r;
        std::string line;
        while (std::getline(lines, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const int value = std::stoi(line.substr(eq + 1));
            const std::string key = line.substr(0, eq);
            if (key == "X") r.x = value;
            if (key == "Y") r.y = value;
            if (key == "WIDTH") r.width = value;
            if (key == "HEIGHT") r.height = value;
        }
        return r;
    }

    void Key(const std::string& window, const std::string& keys) {
        X({"/usr/bin/xdotool", "windowactivate", "--sync", window});
        X({"/usr/bin/xdotool", "key", "--clearmodifiers", keys});
        X({"/usr/bin/xdotool", "sleep", "0.3"});
    }

    void Click(int x, int y, int button = 1) {
        X({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
           std::to_string(button)});
        X({"/usr/bin/xdotool", "sleep", "0.4"});
    }

    // Right-clicks and waits until the menu is up, however busy the machine, so
    // the key that picks an item reaches the menu and not the list.
    void OpenMenuAt(int x, int y) {
        const auto visible = [this] {
            const std::string ids = X({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "."});
            return std::count(ids.begin(), ids.end(), '\n') + (ids.empty() ? 0 : 1);
        };
        const auto before = visible();
        Click(x, y, 3);
        EXPECT_TRUE(WaitUntil([&] { return visible() > before; })) << "no menu opened";
    }

    static std::string Pictures() { return BuildPath("tests/e2e/desktop/"); }

    std::string Screenshot(const std::string& name) {
        const std::string file = Pictures() + name;
        X({"/usr/bin/import", "-window", "root", file});
        EXPECT_TRUE(FileExists(file)) << file;
        return file;
    }

    Grey Read(const std::string& picture, const Rect& r) {
        const std::string geometry = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                                     std::to_string(r.x) + "+" + std::to_string(r.y);
        std::istringstream in(RunProgram({"/usr/bin/convert", picture, "-crop", geometry, "+repage", "-colorspace",
                                          "Gray", "-depth", "8", "-compress", "none", "pgm:-"})
                                  .out);
        std::string magic;
        int max = 0;
        Grey grey;
        in >> magic >> grey.width >> grey.height >> max;
        for (int v; in >> v;) grey.pixels.push_back(v);
        if (grey.pixels.size() != static_cast<std::size_t>(grey.width * grey.height)) grey = {};
        return grey;
    }

    // The two lists' white insides on the screen, found down a column inside both.
    std::vector<Rect> Lists(const std::string& picture) {
        const int column = client_.x + static_cast<int>(400 * scale_);
        const Grey strip = Read(picture, {column, client_.y, 1, client_.height});
        std::vector<Rect> lists;
        int run = 0;
        for (int y = 0; y <= strip.height; ++y) {
            const bool white = y < strip.height && strip.at(0, y) >= 250;
            if (white) {
                ++run;
                continue;
            }
            if (run >= 50 * scale_)
                lists.push_back({client_.x + static_cast<int>(18 * scale_), client_.y + y - run,
                                 static_cast<int>(390 * scale_), run});
            run = 0;
        }
        // Both lists are as tall; a current row's grey band at the top of one is not
        // white, so each list's inside is measured up from its bottom.
        int tallest = 0;
        for (const Rect& list : lists) tallest = std::max(tallest, list.height);
        for (Rect& list : lists) {
            list.y += list.height - tallest;
            list.height = tallest;
        }
        return lists;
    }

    // The vertical middles of the text lines shown in a list, top to bottom.
    std::vector<int> Rows(const std::string& picture, const Rect& list) {
        const Grey band = Read(picture, {list.x + 2, list.y, 200, list.height});
        std::vector<int> rows;
        int start = -1;
        for (int y = 0; y <= band.height; ++y) {
            bool dark = false;
            for (int x = 0; y < band.height && x < band.width && !dark; ++x) dark = band.at(x, y) < 140;
            if (dark && start < 0) start = y;
            if (!dark && start >= 0) {
                if (y - start >= 4) rows.push_back(list.y + (start + y) / 2);
                start = -1;
            }
        }
        return rows;
    }

    // A picture of the window at start, its two lists, and the rows shown in one of them.
    struct Shown {
        std::string picture;
        std::vector<Rect> lists;
        std::vector<int> rows;
    };
    Shown Look(const std::string& name, std::size_t list) {
        Shown shown{Screenshot(name), {}, {}};
        shown.lists = Lists(shown.picture);
        if (shown.lists.size() == 2) shown.rows = Rows(shown.picture, shown.lists[list]);
        return shown;
    }

    // The reddish pixels at the left end of a row, where a failure mark sits.
    int RedAt(const std::string& picture, const Rect& list, int rowMiddle) {
        const std::string geometry = "20x9+" + std::to_string(list.x) + "+" + std::to_string(rowMiddle - 4);
        const std::string text = RunProgram({"/usr/bin/convert", picture, "-crop", geometry, "+repage", "-depth", "8",
                                             "-compress", "none", "ppm:-"})
                                     .out;
        std::istringstream in(text);
        std::string magic;
        int width = 0, height = 0, max = 0, red = 0;
        in >> magic >> width >> height >> max;
        for (int r, g, b; in >> r >> g >> b;) red += r > 150 && g < 90 && b < 90;
        return red;
    }

    std::vector<std::string> SavedList(const char* name) {
        std::vector<std::string> entries;
        std::istringstream in(ReadFile(settings_ + name));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) entries.push_back(line.substr(line.rfind('/') + 1));
        }
        return entries;
    }

    TempDir root_;
    std::string settings_;
    std::unique_ptr<BackgroundProgram> program_;
    std::string window_;
    Rect client_;
    double scale_ = 1;
};

// Select row 1, right-click row 4, "&Remove Selected PDF": row 4 goes. In the
// text-file list "&File Properties" describes the row right-clicked; below the
// rows the menu opens with nothing selected.
TEST_F(DesktopProgram, RightClickActsOnTheRowUnderThePointer) {
    Job({"one.pdf", "two.pdf", "three.pdf", "four.pdf", "five.pdf"}, {"a.txt", "b.txt", "c.txt"});
    Start();
    std::string shot = Screenshot("right-click-start.png");
    const auto lists = Lists(shot);
    ASSERT_EQ(lists.size(), 2u);
    const auto pdfRows = Rows(shot, lists[0]);
    const auto textRows = Rows(shot, lists[1]);
    ASSERT_EQ(pdfRows.size(), 5u);
    ASSERT_EQ(textRows.size(), 3u);
    const int x = lists[0].x + 60;

    Click(x, pdfRows[0]);
    OpenMenuAt(x, pdfRows[3]);
    Screenshot("right-click-pdf-menu.png");
    X({"/usr/bin/xdotool", "key", "r"});
    X({"/usr/bin/xdotool", "sleep", "0.4"});
    Screenshot("right-click-removed.png");

    Click(x, textRows[0]);
    OpenMenuAt(x, textRows[2]);
    X({"/usr/bin/xdotool", "key", "f"});
    const std::string properties = WaitForWindow("c.txt Properties");
    EXPECT_FALSE(properties.empty());
    Screenshot("right-click-text-properties.png");
    X({"/usr/bin/xdotool", "windowclose", properties});

    // Below the last row: nothing selected, so Remove says so.
    OpenMenuAt(x, lists[0].y + lists[0].height - 4);
    X({"/usr/bin/xdotool", "key", "r"});
    const std::string box = WaitForWindow("Remove PDF");
    EXPECT_FALSE(box.empty());
    Screenshot("right-click-empty-space.png");
    Key(box, "Return");
    Quit();
    EXPECT_EQ(SavedList("PDFDocumentsList.txt"),
              (std::vector<std::string>{"one.pdf", "two.pdf", "three.pdf", "five.pdf"}));
}

// The arrow keys move the selection, and Delete removes the selected entry.
TEST_F(DesktopProgram, ArrowKeysSelectAndDeleteRemoves) {
    Job({"one.pdf", "two.pdf", "three.pdf"}, {});
    Start();
    const Shown start = Look("keys-start.png", 0);
    ASSERT_EQ(start.rows.size(), 3u);
    const auto& lists = start.lists;
    const auto& rows = start.rows;
    Click(lists[0].x + 60, rows[0]);
    Key(window_, "Down");
    Key(window_, "Delete");
    Screenshot("keys-deleted.png");
    Quit();
    EXPECT_EQ(SavedList("PDFDocumentsList.txt"), (std::vector<std::string>{"one.pdf", "three.pdf"}));
}

// A terminal program (Terminal=true) as the only viewer of text files: Enter on
// the entry starts it inside the terminal emulator, in a session of its own,
// with none of our standard streams.
TEST_F(DesktopProgram, ATerminalProgramRunsInTheTerminalEmulator) {
    Job({}, {"notes.txt"});
    const std::string terminal = FakeProgram("x-terminal-emulator");
    const std::string vim = FakeProgram("vim");
    Application("vim.desktop", "Name=Vim\nExec=vim %F\nTerminal=true\nMimeType=text/plain;\n");
    Start();
    const Shown start = Look("terminal-start.png", 1);
    ASSERT_EQ(start.rows.size(), 1u);
    const auto& lists = start.lists;
    const auto& rows = start.rows;
    Click(lists[1].x + 60, rows[0]);
    Key(window_, "Return");
    Screenshot("terminal-after-enter.png");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(terminal); })) << "no terminal was started";
    const std::string log = ReadFile(terminal);
    EXPECT_NE(log.find("args: -e vim " + root_ / "docs/notes.txt" + "\n"), std::string::npos) << log;
    for (const char* stream : {"fd0: /dev/null\n", "fd1: /dev/null\n", "fd2: /dev/null\n"})
        EXPECT_NE(log.find(stream), std::string::npos) << log;
    const auto field = [&](const std::string& name) {
        const auto at = log.find(name + ": ");
        if (at == std::string::npos) return std::string("?");
        const auto start = at + name.size() + 2;
        return log.substr(start, log.find('\n', start) - start);
    };
    EXPECT_EQ(field("sid"), field("pid")) << log;
    EXPECT_FALSE(FileExists(vim));  // the stand-in terminal does not run it
    Quit();
}

// The same desktop without any terminal emulator: the terminal program is passed
// over, so View brings up the Open With chooser, and Help shows the manual in our
// own viewer; the terminal program never runs.
TEST_F(DesktopProgram, WithoutATerminalTheChooserAndTheManualViewerShow) {
    Job({}, {"notes.txt"});
    const std::string vim = FakeProgram("vim");
    Application("vim.desktop", "Name=Vim\nExec=vim %F\nTerminal=true\nMimeType=text/plain;\n");
    Start();
    const Shown start = Look("no-terminal-start.png", 1);
    ASSERT_EQ(start.rows.size(), 1u);
    const auto& lists = start.lists;
    const auto& rows = start.rows;
    X({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(lists[1].x + 60), std::to_string(rows[0]), "click",
       "--repeat", "2", "--delay", "80", "1"});
    const std::string chooser = WaitForWindow("Open With");
    EXPECT_FALSE(chooser.empty());
    Screenshot("no-terminal-open-with.png");
    Key(chooser, "Escape");

    Key(window_, "F1");
    const std::string manual = WaitForWindow("Verbatik Help");
    EXPECT_FALSE(manual.empty());
    X({"/usr/bin/xdotool", "sleep", "0.5"});
    Screenshot("no-terminal-manual.png");
    X({"/usr/bin/xdotool", "windowclose", manual});
    EXPECT_FALSE(FileExists(vim));
    Quit();
}

// Our own entry is the desktop's default for PDF (the package registers it):
// View opens the other viewer, and with none the Open With chooser, never a
// second Verbatik that would write the same settings and job lists.
TEST_F(DesktopProgram, ViewNeverStartsASecondVerbatik) {
    Job({"paper.pdf"}, {});
    const std::string ours = FakeProgram("verbatik");
    const std::string reader = FakeProgram("reader");
    Application("verbatik.desktop", "Name=Verbatik\nExec=verbatik %F\nMimeType=application/pdf;\n");
    Application("reader.desktop", "Name=Reader\nExec=reader %f\nMimeType=application/pdf;\n");
    WriteFile(root_ / "config/mimeapps.list", "[Default Applications]\napplication/pdf=verbatik.desktop;\n");
    Start();
    const Shown start = Look("own-entry-start.png", 0);
    ASSERT_EQ(start.rows.size(), 1u);
    Click(start.lists[0].x + 60, start.rows[0]);
    Key(window_, "Return");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(reader); })) << "the other viewer was not started";
    EXPECT_NE(ReadFile(reader).find("args: " + root_ / "docs/paper.pdf" + "\n"), std::string::npos) << ReadFile(reader);

    std::filesystem::remove(root_ / "data/applications/reader.desktop");
    Key(window_, "Return");
    const std::string chooser = WaitForWindow("Open With");
    EXPECT_FALSE(chooser.empty());
    Screenshot("own-entry-open-with.png");
    Key(chooser, "Escape");
    EXPECT_FALSE(FileExists(ours)) << ReadFile(ours);
    EXPECT_EQ(X({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Verbatik$"}), window_);
    Quit();
}

// The Properties window and the manual's own viewer fit what they show, at
// scales 1 and 2: the title whole, each date on one line, no band of the
// manual's page beside the window.
TEST_F(DesktopProgram, PropertiesAndTheManualFitTheirContentAtEveryScale) {
    Job({}, {"acm-sample-paper.txt"});
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        scale_ = std::stod(scale);
        Start({{"QT_SCALE_FACTOR", scale}});
        const Shown start = Look(std::string("fit-start-") + scale + ".png", 1);
        ASSERT_EQ(start.rows.size(), 1u);
        OpenMenuAt(start.lists[1].x + static_cast<int>(60 * scale_), start.rows[0]);
        X({"/usr/bin/xdotool", "key", "f"});
        const std::string properties = WaitForWindow("acm-sample-paper.txt Properties");
        ASSERT_FALSE(properties.empty());
        X({"/usr/bin/xdotool", "sleep", "0.5"});
        const std::string shot = Screenshot(std::string("properties-scale-") + scale + ".png");
        // Nine rows of one line each (no date over three lines): as many lines of
        // text in the values' column, above the OK button.
        const Rect box = Geometry(properties);
        // Below the frame's edge, which may overlap the window's first pixels.
        const int top = static_cast<int>(8 * scale_);
        const Rect values{box.x + box.width / 3, box.y + top, 0, box.height - top - static_cast<int>(45 * scale_)};
        const std::vector<int> lines = Rows(shot, values);
        std::string at;
        for (int y : lines) at += std::to_string(y - box.y) + " ";
        EXPECT_EQ(lines.size(), 9u) << "lines at " << at << "of " << box.height;
        Key(properties, "Return");
        Key(window_, "F1");
        const std::string manual = WaitForWindow("Verbatik Help");
        ASSERT_FALSE(manual.empty());
        X({"/usr/bin/xdotool", "sleep", "0.8"});
        Screenshot(std::string("manual-scale-") + scale + ".png");
        X({"/usr/bin/xdotool", "windowclose", manual});
        X({"/usr/bin/xdotool", "sleep", "0.3"});
        Quit();
    }
}

// After a run the document that failed carries a mark (its tooltip the record's
// error line); the next run, where all succeed, starts by taking it away.
TEST_F(DesktopProgram, FailedDocumentsAreMarkedUntilTheNextRun) {
    Job({"one.pdf", "two.pdf", "three.pdf"}, {});
    Start({{"VBK_SCRIPT_RESULTS", "0,-2,0"}});
    const Shown start = Look("marks-start.png", 0);
    ASSERT_EQ(start.rows.size(), 3u);
    const auto& lists = start.lists;
    const auto& rows = start.rows;
    for (int row : rows) EXPECT_EQ(RedAt(start.picture, lists[0], row), 0);

    Key(window_, "ctrl+d");
    X({"/usr/bin/xdotool", "sleep", "1"});
    // "Conversion complete with errors ... view the errors?": No.
    Key(X({"/usr/bin/xdotool", "getactivewindow"}), "n");
    X({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(lists[0].x + 60), std::to_string(rows[1])});
    X({"/usr/bin/xdotool", "sleep", "1.5"});
    std::string shot = Screenshot("marks-after-run.png");
    EXPECT_EQ(RedAt(shot, lists[0], rows[0]), 0);
    EXPECT_GT(RedAt(shot, lists[0], rows[1]), 10);
    EXPECT_EQ(RedAt(shot, lists[0], rows[2]), 0);

    Key(window_, "ctrl+d");
    X({"/usr/bin/xdotool", "sleep", "1"});
    Key(X({"/usr/bin/xdotool", "getactivewindow"}), "Return");  // "Conversion Complete"
    X({"/usr/bin/xdotool", "mousemove", "--sync", "5", "5"});
    X({"/usr/bin/xdotool", "sleep", "0.5"});
    shot = Screenshot("marks-next-run.png");
    for (int row : rows) EXPECT_EQ(RedAt(shot, lists[0], row), 0);
    Quit();
}

// At scales 1, 1.5 and 2 (Qt's scale factor, or the X server's Xft.dpi) the
// window keeps its proportions: the toolbar keeps its texts, so the lists stand
// where they stand at 1, and no band opens above the status bar.
TEST_F(DesktopProgram, TheWindowKeepsItsProportionsAtEveryScale) {
    Job({"one.pdf"}, {"one.txt"});
    const struct {
        const char* name;
        double scale;
        std::map<std::string, std::string> env;
        bool xftDpi;  // the desktop's font resolution of 192 instead
    } cases[] = {{"1", 1, {}, false},
                 {"1.5", 1.5, {{"QT_SCALE_FACTOR", "1.5"}}, false},
                 {"2", 2, {{"QT_SCALE_FACTOR", "2"}}, false},
                 {"xft-dpi-192", 2, {}, true}};
    // Measured inside the window, free of the window manager's frame (drawn at
    // one size whatever the program's scale): both lists' heights, the step
    // from one list to the other, and the drop from the window's top edge (below
    // the title bar) to the first list, which a shorter toolbar would shorten,
    // leaving the blank band above the status bar.
    std::vector<int> atOne;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xftDpi)
            X({"/usr/bin/xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
               "Xft.dpi:\t192\n"});
        scale_ = c.scale;
        Start(c.env);
        const std::string shot = Screenshot(std::string("scale-") + c.name + ".png");
        EXPECT_NEAR(client_.width, 473 * c.scale, 5);
        const auto lists = Lists(shot);
        ASSERT_EQ(lists.size(), 2u);
        // Up a column right of the toolbar's buttons: window grey, then the title bar.
        const int frameLines = 4;
        const Grey above = Read(shot, {client_.x + static_cast<int>(400 * c.scale), 0, 1, lists[0].y - frameLines});
        int top = above.height;
        while (top > 0 && above.at(0, top - 1) >= 150) --top;
        // A dialog grows with the window: Options (the menu bar's second title) -> Word Wrap, closed by OK.
        Click(client_.x + static_cast<int>(70 * c.scale), top + static_cast<int>(9 * c.scale));
        X({"/usr/bin/xdotool", "key", "w"});
        const std::string dialog = WaitForWindow("Word Wrap");
        ASSERT_FALSE(dialog.empty());
        const Rect wrap = Geometry(dialog);
        Screenshot(std::string("scale-") + c.name + "-word-wrap.png");
        Key(dialog, "Return");
        Quit();
        if (c.xftDpi) X({"/usr/bin/xprop", "-root", "-remove", "RESOURCE_MANAGER"});
        const std::vector<int> here{lists[0].height,  lists[1].height, lists[1].y - lists[0].y,
                                    lists[0].y - top, wrap.width,      wrap.height};
        if (atOne.empty()) {
            atOne = here;
            continue;
        }
        const char* what[] = {"height of the PDF list", "height of the text-file list",
                              "step between the lists", "drop from the window's top to the PDF list",
                              "width of Word Wrap",     "height of Word Wrap"};
        // The dialog's size is set with its frame, which the window manager draws at
        // one size: what it leaves of the frame size is compared.
        const int frame[] = {0, 0, 0, 0, 196 - atOne[4], 161 - atOne[5]};
        for (std::size_t i = 0; i < here.size(); ++i)
            EXPECT_NEAR(here[i] + frame[i], (atOne[i] + frame[i]) * c.scale, 3 * c.scale) << what[i];
    }
}

}  // namespace
