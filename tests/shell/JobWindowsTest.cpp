// The job windows and desktop services on Qt's offscreen platform.
#include "jobs/Job.h"
#include "shell/DesktopServicesQt.h"
#include "shell/ManualViewer.h"
#include "shell/frmFileProperties.h"
#include "shell/frmOpenWith.h"
#include "tests/support/FakeView.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

// GoogleTest finds PrintTo through the namespace of its argument, so this has to stand in the
// namespace of QString, which the Qt macros open if Qt was built with one. With it, a failed
// comparison shows the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vbk::test {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// The application of main(), which outlives every test.
QApplication& App() {
    // The cast holds because main creates a QApplication before it runs the tests.
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

QString LabelText(QWidget& window, const char* name) {
    auto* label = window.findChild<QLabel*>(name);
    // A missing label gives a text that names it, so a comparison with an expected value fails
    // readably instead of following a null pointer.
    return label ? label->text() : QString("<missing %1>").arg(name);
}

TEST(frmFileProperties, DescribesTheFile) {
    App();
    TempDir dir;
    WriteFile(dir / "report.pdf", "%PDF-1.4\n");
    ::chmod((dir / "report.pdf").c_str(), 0640);
    frmFileProperties dialog(nullptr, dir / "report.pdf");
    EXPECT_EQ(dialog.windowTitle(), "report.pdf Properties");
    EXPECT_EQ(LabelText(dialog, "lblName"), "report.pdf");
    // The folder path of TempDir ends with a slash and the label does not, so one is added before
    // comparing.
    EXPECT_EQ(LabelText(dialog, "lblFolder") + "/", QString::fromStdString(dir.path()));
    EXPECT_TRUE(LabelText(dialog, "lblType").contains("application/pdf"));
    // The content "%PDF-1.4" and its newline are 9 bytes. Below one KiB the short and the exact
    // size read the same.
    EXPECT_EQ(LabelText(dialog, "lblSize"), "9 bytes (9 bytes)");
    EXPECT_EQ(LabelText(dialog, "lblPermissions"), "-rw-r-----");
    EXPECT_NE(LabelText(dialog, "lblModified"), "Unknown");
}

TEST(frmFileProperties, SizeText) {
    // 12345 / 1024 is about 12.06, shown as 12.1 with one decimal; the exact count has its
    // thousands separated.
    EXPECT_EQ(frmFileProperties::SizeText(12345), "12.1 KiB (12,345 bytes)");
    EXPECT_EQ(frmFileProperties::SizeText(0), "0 bytes (0 bytes)");
}

TEST(frmOpenWith, OffersTheApplicationsAndAnyProgram) {
    App();
    std::vector<DesktopApplication> apps{{"a.desktop", "Reader", "reader %f", "/a.desktop", {}, false},
                                         {"b.desktop", "Viewer", "viewer --x %u", "/b.desktop", {}, false}};
    ScriptedPrompts prompts;
    frmOpenWith chooser(nullptr, "/d/file.xyz", apps, prompts);
    auto* list = chooser.findChild<QListWidget*>("lstApplications");
    auto* program = chooser.findChild<QLineEdit*>("txtProgram");
    auto* ok = chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(list && program && ok);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Viewer");
    // The first application is chosen without a click. Its %f, like the %u of the second one, is
    // replaced by the file.
    EXPECT_THAT(chooser.chosenCommand("/d/file.xyz"), ElementsAre("reader", "/d/file.xyz"));
    list->setCurrentRow(1);
    EXPECT_THAT(chooser.chosenCommand("/d/file.xyz"), ElementsAre("viewer", "--x", "/d/file.xyz"));

    list->setCurrentRow(-1);
    // With no row selected and an empty box there is nothing to run, so OK is disabled.
    EXPECT_FALSE(ok->isEnabled());
    program->setText("/usr/bin/editor --plain");
    // setText does not emit textEdited, which is meant for changes by the user, so the signal is
    // sent by hand to act as typing.
    emit program->textEdited(program->text());
    EXPECT_TRUE(ok->isEnabled());
    // The typed line is split into words, and since it has no placeholder the file is added at the
    // end.
    EXPECT_THAT(chooser.chosenCommand("/d/file.xyz"), ElementsAre("/usr/bin/editor", "--plain", "/d/file.xyz"));
}

TEST(frmOpenWith, EmptyWhenNoApplicationDeclaresTheType) {
    App();
    ScriptedPrompts prompts;
    frmOpenWith chooser(nullptr, "/d/file.xyz", {}, prompts);
    // Without an application or a typed program, OK is disabled and the command is empty, not a
    // command with just the file in it.
    EXPECT_FALSE(chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(chooser.chosenCommand("/d/file.xyz").empty());
}

// Browse asks for one program over the chooser and puts it in the box, choosing no listed application.
TEST(frmOpenWith, BrowseTakesTheProgramPicked) {
    App();
    ScriptedPrompts prompts;
    frmOpenWith chooser(nullptr, "/d/file.xyz", {{"a.desktop", "Reader", "reader %f", "/a.desktop", {}}}, prompts);
    auto* list = chooser.findChild<QListWidget*>("lstApplications");
    auto* browse = chooser.findChild<QPushButton*>("cmdBrowse");
    ASSERT_TRUE(list && browse);
    browse->click();  // cancelled: nothing changes
    EXPECT_EQ(list->currentRow(), 0);
    // The answer is set after the first click, so that the earlier request, made without one,
    // counts as cancelled. That is why two requests are recorded below.
    prompts.openAnswer = {"/opt/tools/viewer"};
    browse->click();
    ASSERT_EQ(prompts.openRequests.size(), 2u);
    EXPECT_EQ(prompts.openRequests[1].title, "Choose a program");
    EXPECT_EQ(prompts.openRequests[1].startFolder, "/usr/bin");
    EXPECT_FALSE(prompts.openRequests[1].multiple);
    EXPECT_EQ(prompts.owners[1], &chooser);
    // Picking a program deselects the row, so the command comes from the box and not from the
    // application that was selected before.
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(chooser.findChild<QLineEdit*>("txtProgram")->text(), "/opt/tools/viewer");
    EXPECT_THAT(chooser.chosenCommand("/d/file.xyz"), ElementsAre("/opt/tools/viewer", "/d/file.xyz"));
    // A picked program is one word of the command line, whatever its name holds.
    for (const std::string picked : {"/opt/my tools/the viewer", "/opt/\"quoted\" viewer", "/opt/a\tb"}) {
        // The text of the box is split into words like the typed "/usr/bin/editor --plain" above.
        // A picked name with a space, quotes or a tab must therefore be put there in a form that
        // comes back as one word.
        prompts.openAnswer = {picked};
        browse->click();
        EXPECT_THAT(chooser.chosenCommand("/d/file.xyz"), ElementsAre(picked, "/d/file.xyz"));
    }
}

// A program that cannot be started is told in a box over the main window; nothing else happens.
TEST(DesktopServicesQt, AProgramThatCannotStartIsTold) {
    App();
    ScriptedPrompts prompts;
    QWidget window;
    DesktopServicesQt desktop(&window, prompts);
    // The call below does not return until the chooser is closed, so the answers have to be queued
    // beforehand. The timer fires inside the chooser's own event loop, where the chooser is the
    // active modal widget.
    QTimer::singleShot(0, [] {
        auto* chooser = QApplication::activeModalWidget();
        ASSERT_NE(chooser, nullptr);
        auto* program = chooser->findChild<QLineEdit*>("txtProgram");
        ASSERT_NE(program, nullptr);
        program->setText("/nonexistent/program-of-nobody");
        emit program->textEdited(program->text());
        chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    desktop.chooseApplicationAndOpen("/d/file.xyz");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "The program could not be started.");
    EXPECT_EQ(prompts.messages[0].caption, "Open With");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    // The box belongs to the window given to the constructor, as the chooser is already closed by
    // then.
    EXPECT_EQ(prompts.owners[0], &window);
}

TEST(DesktopServicesQt, TypesOfFilesAndAddresses) {
    App();
    EXPECT_EQ(DesktopServicesQt::TypesOf("/d/a.pdf").front(), "application/pdf");
    // An address is judged by its scheme, in lower case and whatever case it was written in. The
    // .pdf at its end adds no file type.
    EXPECT_THAT(DesktopServicesQt::TypesOf("HTTP://example.com/a.pdf"), ElementsAre("x-scheme-handler/http"));
    const auto text = DesktopServicesQt::TypesOf("/d/a.c");
    // A C source file also counts as plain text, so an application that declares text/plain can be
    // offered for it. The general type application/octet-stream is left out of the list.
    EXPECT_NE(std::find(text.begin(), text.end(), "text/plain"), text.end());
    EXPECT_EQ(std::find(text.begin(), text.end(), "application/octet-stream"), text.end());
}

// Runs real launches against a private desktop setup: the XDG folders point into the temporary
// folder, where one application, viewer.desktop, handles PDF files. The desktop member is built
// with the fixture, before SetUp changes the environment, so these tests depend on the variables
// being read when a call is made and not in the constructor.
class DesktopLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        env.set("XDG_DATA_HOME", dir / "data");
        env.set("XDG_DATA_DIRS", dir / "none");
        env.set("XDG_CONFIG_HOME", dir / "config");
        env.set("XDG_CONFIG_DIRS", dir / "none");
        // A stand-in viewer that records what it was asked to open.
        WriteFile(dir / "viewer.sh",
                  "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                  "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
        ::chmod((dir / "viewer.sh").c_str(), 0755);
        // The MimeType line ties the script to PDF files, and %f is where the path goes. The
        // script writes to opened.tmp and renames it, so the file "opened" appears with its
        // content complete.
        WriteFile(dir / "data/applications/viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + (dir / "viewer.sh") +
                      " %f\nMimeType=application/pdf;\n");
    }
    std::string waitForOpened() {
        // The launched program runs on its own, so its file is polled for every 20 ms and for at
        // most 20 seconds. A steady clock keeps that limit even if the system time is changed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(dir / "opened") && std::chrono::steady_clock::now() < until) QThread::msleep(20);
        return ReadFile(dir / "opened");
    }
    TempDir dir;
    ScopedEnv env;
    ScriptedPrompts prompts;
    DesktopServicesQt desktop{nullptr, prompts};
};

TEST_F(DesktopLaunchTest, TheAssociatedApplicationOpensTheFile) {
    // The space in the name checks that the path reaches the program as one argument; the script
    // records just its first.
    WriteFile(dir / "doc one.pdf", "%PDF-1.4\n");
    EXPECT_TRUE(desktop.openWithDefaultApplication(dir / "doc one.pdf"));
    EXPECT_EQ(waitForOpened(), dir / "doc one.pdf");
}

// Names that are not valid UTF-8 are opened and described through their own bytes.
TEST_F(DesktopLaunchTest, ANameThatIsNotUtf8IsOpenedAndDescribed) {
    // Neither \xE9 before a space nor \xFF can occur in valid UTF-8. Converting the path to
    // QString text and back could change these bytes, so the recorded path is compared byte by
    // byte with the original.
    const std::string file = dir / "caf\xE9 \xFF.pdf";
    WriteFile(file, "%PDF-1.4\n");
    EXPECT_TRUE(desktop.openWithDefaultApplication(file));
    EXPECT_EQ(waitForOpened(), file);
    EXPECT_TRUE(desktop.showPropertiesDialog(file));
    frmFileProperties dialog(nullptr, file);
    EXPECT_EQ(LabelText(dialog, "lblSize"), "9 bytes (9 bytes)");
    EXPECT_TRUE(LabelText(dialog, "lblType").contains("application/pdf"));
}

TEST_F(DesktopLaunchTest, NothingOpensAnUnknownTypeOrAMissingFile) {
    WriteFile(dir / "data.xyzzy", "\x01\x02");
    // Three different reasons to refuse: no application declares this type, the PDF file does not
    // exist, and no application declares the http scheme. The viewer declares PDF files but does
    // not thereby take an address that ends in .pdf.
    EXPECT_FALSE(desktop.openWithDefaultApplication(dir / "data.xyzzy"));
    EXPECT_FALSE(desktop.openWithDefaultApplication(dir / "missing.pdf"));
    EXPECT_FALSE(desktop.openWithDefaultApplication("http://example.com/a.pdf"));
}

// A terminal program as the only handler: passed over without a terminal emulator,
// run inside one when there is one; what is started never holds our streams.
TEST_F(DesktopLaunchTest, ATerminalProgramNeedsATerminalEmulator) {
    WriteFile(dir / "notes.txt", "text\n");
    WriteFile(dir / "data/applications/vim.desktop",
              "[Desktop Entry]\nType=Application\nName=Vim\nExec=" + (dir / "viewer.sh") +
                  " %F\nTerminal=true\nMimeType=text/plain;\n");
    // The search path is narrowed to a folder that holds no terminal emulator yet, so the Vim
    // entry cannot be used and the call returns false. The script written below has to call
    // readlink and mv by their full paths for the same reason.
    env.set("PATH", dir / "bin");
    env.set("TERMINAL", "");
    EXPECT_FALSE(desktop.openWithDefaultApplication(dir / "notes.txt"));
    EXPECT_FALSE(fs::exists(dir / "opened"));

    // The stand-in terminal writes its arguments and where its streams lead.
    WriteFile(dir / "bin/x-terminal-emulator",
              "#!/bin/sh\nfds=$(for fd in 0 1 2; do /usr/bin/readlink /proc/$$/fd/$fd; done)\n"
              "{ echo \"$*\"; echo \"$fds\"; } > \"" +
                  (dir / "opened.tmp") + "\"\n/usr/bin/mv \"" + (dir / "opened.tmp") + "\" \"" + (dir / "opened") +
                  "\"\n");
    ::chmod((dir / "bin/x-terminal-emulator").c_str(), 0755);
    // The same call succeeds now that the emulator exists. It receives -e, the program and the
    // file. In the script $$ stays the process id of the script itself even inside $(...), so the
    // three links are the streams it was started with, and they must lead to /dev/null.
    EXPECT_TRUE(desktop.openWithDefaultApplication(dir / "notes.txt"));
    EXPECT_EQ(waitForOpened(),
              "-e " + (dir / "viewer.sh") + " " + (dir / "notes.txt") + "\n/dev/null\n/dev/null\n/dev/null\n");
}

// Without a browser the manual opens in our own viewer, never in a text editor.
TEST_F(DesktopLaunchTest, TheManualWithoutABrowserShowsInOurViewer) {
    WriteFile(dir / "manual.html", "<html><body><h1>Manual</h1><p>Hello reader</p></body></html>");
    // An HTML file also counts as plain text in the shared type database, so this editor could be
    // taken for the manual by its type. It declares no HTML itself, and the test wants it left
    // alone.
    WriteFile(dir / "data/applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=" +
                                                            (dir / "viewer.sh") + " %f\nMimeType=text/plain;\n");
    EXPECT_FALSE(desktop.showManual(dir / "missing.html"));
    EXPECT_TRUE(desktop.showManual(dir / "manual.html"));
    ManualViewer* viewer = nullptr;
    // showManual returns just a success flag, so the viewer is looked up among the open windows.
    // Hidden ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = dynamic_cast<ManualViewer*>(w); v != nullptr && v->isVisible()) viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Verbatik Help");
    EXPECT_TRUE(viewer->browser()->toPlainText().contains("Hello reader"));
    viewer->close();
    // An editor started by mistake would write its file from another process a little later, so
    // the check for "opened" waits a moment first.
    QThread::msleep(300);
    EXPECT_FALSE(fs::exists(dir / "opened"));
}

TEST_F(DesktopLaunchTest, PropertiesOfAMissingFileCannotBeShown) {
    EXPECT_FALSE(desktop.showPropertiesInFileManager(dir / "missing.pdf"));
    EXPECT_FALSE(desktop.showPropertiesDialog(dir / "missing.pdf"));
    WriteFile(dir / "here.pdf");
    // The call returns while the dialog is still open, so its window can be found by object name
    // below.
    EXPECT_TRUE(desktop.showPropertiesDialog(dir / "here.pdf"));
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->objectName() == "frmFileProperties" && w->isVisible(); }));
}

}  // namespace
}  // namespace vbk::test

// The application lives on main's stack, so it goes before Qt's own statics
// (a modal window the tests ran leaves state behind that must not outlive them).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
