// The job in the whole windowed program on a virtual X display: a folder tree
// added through Add Folder, the job kept over a restart, then the real program
// reloading and saving it again.
#include "core/FolderScan.h"
#include "core/Options.h"
#include "jobs/ListFiles.h"
#include "shell/AppState.h"
#include "shell/CommandIds.h"
#include "shell/JobWiring.h"
#include "shell/Prompts.h"
#include "shell/frmMain.h"
#include "tests/support/ScriptedComponent.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XvfbSuite.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

namespace {

using namespace vbk::shell;
using vbk::test::BuildPath;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;
using vbk::test::WriteFile;
namespace fs = std::filesystem;

// Answers the folder chooser with one folder and every message with OK.
struct AnsweringPrompts : vbk::test::ScriptedPrompts {
    explicit AnsweringPrompts(std::string tree) { folder = std::move(tree); }
};

// Pumps events for the whole time instead of stopping when the queue is empty, so timers and late
// events get their turn. A pass does not wait for events, so the loop spins until the time is
// over.
void Settle(int milliseconds = 200) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A control that is missing or is not a list gives an empty result, so a wrong id looks the same
// as an empty list.
QStringList Items(frmMain& window, int id) {
    auto* list = qobject_cast<QListWidget*>(window.control(id));
    QStringList items;
    for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

QString Title(frmMain& window, int id) {
    auto* group = qobject_cast<QGroupBox*>(window.control(id));
    return group ? group->title() : QString();
}

// The settings path has to be in the state before the window is started with it. Callers declare
// the state and the prompts before the window, so both are destroyed after it.
std::unique_ptr<frmMain> StartWindow(AppState& state, Prompts& prompts) {
    state.settingsFile = vbk::SettingsFilePath();
    auto window = StartMainWindow(state, prompts, std::make_unique<vbk::test::ScriptedComponent>(vbk::test::Script{}));
    window->show();
    Settle();
    return window;
}

TEST(JobWindow, AFolderTreeIsKeptOverARestart) {
    // A job or settings left by an earlier test would otherwise be loaded at start and upset the
    // checks for an empty list and default options.
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir tree;
    for (const char* name : {"a.pdf", "B.PDF", "notes.txt", "one/c.pdf", "one/two/d.pdf", "one/two/e.Pdf",
                             ".cache/hidden.pdf", ".skip.pdf", "three/f.pdf"})
        WriteFile(tree / name);
    // Add Folder lists each folder sorted by name, byte by byte; a subfolder where its name comes.
    QStringList expected;
    // "B.PDF" comes before "a.pdf" because capitals have lower byte values. The text file, the
    // hidden file and the contents of the hidden folder are left out, while the extension matches
    // in any case. Six entries remain, so the caption ends in "(6)".
    for (const char* name : {"B.PDF", "a.pdf", "one/c.pdf", "one/two/d.pdf", "one/two/e.Pdf", "three/f.pdf"})
        expected << QString::fromStdString(tree / name);
    const QString caption = QString("PDF Documents (%1)").arg(expected.size());

    AnsweringPrompts prompts(tree.path());
    {
        // The block destroys the first window and its state, so what the second window shows can
        // only have come from the saved files.
        AppState state;
        auto window = StartWindow(state, prompts);
        ASSERT_FALSE(window->startupAborted());
        EXPECT_EQ(Title(*window, IDC_GRPPDFDOCUMENTS), "PDF Documents");
        // Both on by default: the job is kept, and subfolders are scanned.
        EXPECT_TRUE(window->menuAction(40611)->isChecked());
        // A menu text may carry its shortcut after a tab; only the part before the tab is
        // compared.
        EXPECT_EQ(window->menuAction(40611)->text().section('\t', 0, 0), "&Save Current Job on Exit");
        EXPECT_EQ(state.options.IncludeSubFolders, 1);

        window->dispatch(40603);  // File, Add Folder
        Settle();
        EXPECT_EQ(prompts.folderTitles(), std::vector<std::string>{"Select folder containing PDF documents"});
        EXPECT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS), expected);
        EXPECT_EQ(Title(*window, IDC_GRPPDFDOCUMENTS), caption);
        EXPECT_EQ(window->statusText(), "Press the Convert button to begin conversion.");
        EXPECT_EQ(state.prefs.CurrentFolder, tree.path());
        EXPECT_TRUE(prompts.messages.empty());

        // Saving the picture does not create missing folders, so the folder has to exist first.
        fs::create_directories(BuildPath("tests/jobs"));
        EXPECT_TRUE(window->grab().save(QString::fromStdString(BuildPath("tests/jobs/job-window.png"))));

        window->dispatch(40609);  // File, Exit
        Settle();
        EXPECT_FALSE(window->isVisible());
    }
    std::vector<std::string> lines;
    for (const QString& entry : expected) lines.push_back(entry.toStdString());
    EXPECT_EQ(ReadFile(vbk::SettingsFolderPath() + "PDFDocumentsList.txt"), vbk::FormatListFile(lines));
    EXPECT_EQ(ReadFile(vbk::SettingsFolderPath() + "TextFilesList.txt"), "");

    AppState state;
    auto window = StartWindow(state, prompts);
    EXPECT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS), expected);
    EXPECT_EQ(Title(*window, IDC_GRPPDFDOCUMENTS), caption);
    EXPECT_EQ(Title(*window, IDC_GRPTEXTFILES), "Text Files");
    EXPECT_EQ(window->statusText(), "Press the Convert button to begin conversion.");
    // Scanning the same tree again adds nothing.
    window->dispatch(40603);
    Settle();
    EXPECT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS), expected);
    window->dispatch(40609);
    Settle();
}

TEST(JobWindow, CancelAndCloseDuringAScan) {
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir tree;
    // The files are spread evenly over five folders, ten in each: "sub1" gets doc1, doc6 and so on
    // up to doc46.
    for (int i = 0; i < 50; ++i)
        WriteFile(tree / ("sub" + std::to_string(i % 5) + "/doc" + std::to_string(i) + ".pdf"));
    AnsweringPrompts prompts(tree.path());
    AppState state;
    auto window = StartWindow(state, prompts);
    auto* cancel = qobject_cast<QPushButton*>(window->control(IDC_CMDCANCEL));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());

    // Runs from the scan's first event pump, as a user's clicks would.
    bool cancelWasEnabled = false;
    int flagWhileScanning = 0;
    // The dispatch below returns only when the scan is over, so the clicks are queued beforehand.
    // The locals captured by reference are still alive when the timer fires.
    QTimer::singleShot(0, window.get(), [&] {
        flagWhileScanning = state.flags.FolderScanInProgress;
        // Closing is tried first, while the scan is still running; the click on Cancel comes last
        // because it ends the scan.
        window->close();
        cancelWasEnabled = cancel->isEnabled();
        cancel->click();
    });
    window->dispatch(40603);
    // A value of 1 proves that the timer fired during the scan. Had it fired later, the flag would
    // already be back at 0 and the checks on closing and cancelling would mean nothing.
    EXPECT_EQ(flagWhileScanning, 1);
    EXPECT_TRUE(cancelWasEnabled);
    EXPECT_TRUE(window->isVisible());
    EXPECT_THAT(prompts.texts(), testing::ElementsAre("Can't close application window while Add Folder is in progress",
                                                      "Add Folder cancelled by user"));
    // Entries found before the cancel may stay in the list, so only an upper bound can be checked.
    EXPECT_LT(Items(*window, IDC_LSTPDFDOCUMENTS).size(), 50);
    EXPECT_EQ(window->statusText(), "Press the Convert button to begin conversion.");
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(state.flags.FolderScanInProgress, 0);

    // A folder dropped on the window is scanned to the end; a PDF is added as it is.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(tree / "sub1")),
                     QUrl::fromLocalFile(QString::fromStdString(tree / "loose.pdf"))});
    // Clears whatever the cancelled scan left behind, which would otherwise add to the count
    // below.
    window->dispatcher().run(Routine::NewConversion);
    window->HandleDrop(&dropped);
    Settle();
    const QStringList items = Items(*window, IDC_LSTPDFDOCUMENTS);
    // Ten files from "sub1" and the loose one. "loose.pdf" was not created on disk, so a dropped
    // PDF is listed without having to exist.
    ASSERT_EQ(items.size(), 11);
    // First in the list although it was second in the drop: dropped files are added before dropped
    // folders are scanned.
    EXPECT_EQ(items.front(), QString::fromStdString(tree / "loose.pdf"));
    EXPECT_EQ(Title(*window, IDC_GRPPDFDOCUMENTS), "PDF Documents (11)");
    // The same two messages as before the drop, which therefore raised none.
    EXPECT_EQ(prompts.messages.size(), 2u);
    window->dispatch(40609);
    Settle();
}

// The installed shape of the program, run as a user would: it reloads the saved
// job at start and writes the same job back when it is closed.
TEST(JobWindow, TheProgramReloadsAndSavesTheJob) {
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs;
    // Each entry ends in a carriage return and line feed. The listed PDFs are not created, and the
    // address has mixed case, so the program must keep entries that it cannot find and leave their
    // spelling alone.
    const std::string job = docs / "x.pdf\r\n" + docs / "sub/y.pdf\r\nhttp://Example.com/Z.pdf\r\n";
    WriteFile(vbk::SettingsFolderPath() + "PDFDocumentsList.txt", job);
    WriteFile(vbk::SettingsFolderPath() + "TextFilesList.txt", docs / "x.txt\r\n");

    const pid_t pid = ::fork();
    // The child only sets its display and becomes the program. If that fails, _exit ends it at
    // once without running the exit handlers inherited from the test process, and 127 arrives as
    // its exit status.
    if (pid == 0) {
        ::setenv("DISPLAY", vbk::test::XvfbDisplay().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const std::string program = BuildPath("bin/verbatik");
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Runs one X tool with a limit of 60 seconds, so a window that never appears cannot hang the
    // suite, and returns the first line of its output: "123\n456\n" gives "123".
    auto x = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/timeout", "60"});
        auto out = RunProgram(args, {{"DISPLAY", vbk::test::XvfbDisplay()}}).out;
        return out.substr(0, out.find('\n'));
    };
    // Waits until a visible window has exactly this title. The result is empty if the time runs
    // out first.
    const std::string id = x({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Verbatik$"});
    ASSERT_FALSE(id.empty());
    Settle(500);
    x({"/usr/bin/import", "-window", id, BuildPath("tests/jobs/program-job.png")});
    EXPECT_TRUE(fs::exists(BuildPath("tests/jobs/program-job.png")));
    // The shortcut is sent as a key press, so the window must have the focus before it.
    x({"/usr/bin/xdotool", "windowfocus", "--sync", id});
    x({"/usr/bin/xdotool", "key", "--window", id, "ctrl+q"});
    // The loop polls up to 300 times, 100 milliseconds apart, so about 30 seconds. If the program
    // is still running then, status keeps its -1, which WIFEXITED does not take for a normal exit,
    // and the program is killed and reaped.
    int status = -1;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) != pid; ++i) ::usleep(100000);
    if (!WIFEXITED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "verbatik did not close";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Compared byte for byte with what was written before the start: order, spelling and line ends
    // must all survive the load and the save.
    EXPECT_EQ(ReadFile(vbk::SettingsFolderPath() + "PDFDocumentsList.txt"), job);
    EXPECT_EQ(ReadFile(vbk::SettingsFolderPath() + "TextFilesList.txt"), docs / "x.txt\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    return vbk::test::RunSuiteOnXvfb(argc, argv);
}
