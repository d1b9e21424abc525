// Conversion runs of the whole windowed program with the real PAGEMILL, on a
// virtual X display of its own: protected documents answered at the real
// password prompt, master passwords kept in the settings file, and web
// documents fetched from a server on 127.0.0.1.
#include "core/ConversionCall.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "shell/AppState.h"
#include "shell/CommandIds.h"
#include "shell/JobWiring.h"
#include "shell/LayoutFont.h"
#include "shell/Prompts.h"
#include "shell/frmMain.h"
#include "tests/jobs/LocalWebServer.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XvfbSuite.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

namespace {

using namespace vbk::shell;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using vbk::test::BuildPath;
using vbk::test::FileExists;
using vbk::test::LocalWebServer;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;
using vbk::test::WriteFile;
namespace fs = std::filesystem;

// The two accented words have different bytes in UTF-8 and in a single-byte encoding: ä is C3 A4
// in the first and E4 in Latin-1. That difference is what the encryption and settings checks below
// exercise.
const std::string kAccented = "p\xC3\xA4sswort";     // pässwort
const std::string kOwnerWord = "Eigent\xC3\xBCmer";  // Eigentümer
const std::string kUserAscii = "user-secret-3";
const std::string kOwnerAscii = "owner-secret-7";

// Message boxes are answered here: notices with OK, questions with Yes.
struct AnsweringPrompts : vbk::test::ScriptedPrompts {
    // Yes to questions is also what brings up the error list after a run with errors, because that
    // run ends by asking whether to view them.
    AnsweringPrompts() { question = MessageAnswer::Yes; }
};

// Plays the user at every modal dialog that opens while it lives: the handler
// gets the dialog each time one is on top and returns once it has closed it.
class ModalUser {
public:
    // Must exist before the command that opens a dialog is dispatched, since the timer then has to
    // fire while the dialog is waiting for input. The lambda holds this; the timer is a member, so
    // the connection ends with the object. Whatever the handler captures by reference has to be
    // declared earlier.
    explicit ModalUser(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Handlers run the event loop themselves, for example through SaveShot, so this timer
            // can fire again in the middle of one. Comparing with busy_ keeps the same dialog from
            // being handled a second time inside its own handler.
            if (dialog == nullptr || dialog == busy_ || !dialog->isVisible()) return;
            busy_ = dialog;
            // Recorded before the handler runs, because the dialog may be gone afterwards.
            seen.push_back(dialog->objectName().toStdString());
            // Turns null if the dialog is destroyed while the handler runs, so the check after it
            // does not touch a dead widget.
            QPointer<QWidget> guard(dialog);
            handler_(dialog);
            // A handler that stopped early must not leave the run waiting on the dialog.
            if (guard && guard->isVisible()) guard->close();
            busy_ = nullptr;
        });
        timer_.start(50);
    }
    // Object names of the handled dialogs in the order they came up; tests compare it to prove
    // which dialogs opened, or that none did.
    std::vector<std::string> seen;

private:
    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QWidget* busy_ = nullptr;
};

// Finds a descendant by object name. A miss is recorded as a test failure and returned as null,
// which Type and Click accept.
template <typename T>
T* Child(QWidget* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Typed key by key, as a user would. QTest's text typing knows ASCII only, so
// each key is sent with its character; Latin-1 letters have key codes of their own.
void Type(QLineEdit* box, const std::string& utf8) {
    if (box == nullptr) return;
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // Qt's letter key codes are those of the capitals, hence toUpper: 'a' goes out as key 0x41
    // with the text "a", and 'ä' as key 0xC4 with the text "ä".
    for (const QChar c : QString::fromStdString(utf8))
        QTest::sendKeyEvent(QTest::Click, box, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    // Reading the box back catches a character that the key events failed to deliver, before a
    // wrong password or address can confuse a later check.
    EXPECT_EQ(box->text().toStdString(), utf8);
}

// Takes null so that a failed Child lookup or qobject_cast can be passed straight in.
void Click(QAbstractButton* button) {
    if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
}

// Keeps handling events for the whole time instead of returning once the queue is empty, so timers
// and events posted late also get their turn.
void Settle(int milliseconds = 200) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The folder is created first because saving a picture does not create it. The short wait lets
// pending paints finish, and it runs the event loop, so timers fire during it.
void SaveShot(QWidget* widget, const std::string& name) {
    fs::create_directories(BuildPath("tests/jobs"));
    Settle(100);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(BuildPath("tests/jobs/" + name)))) << name;
}

// An id that is not a list widget yields an empty list, so the caller's comparison fails instead
// of crashing.
QStringList Items(frmMain& window, int id) {
    auto* list = qobject_cast<QListWidget*>(window.control(id));
    QStringList items;
    for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// Starts the program's main window around a real conversion component. The component is handed the
// address of a sink inside state, so state has to outlive the window; the tests declare prompts
// and state first for that reason.
std::unique_ptr<frmMain> StartWindow(AppState& state, Prompts& prompts) {
    state.settingsFile = vbk::SettingsFilePath();
    vbk::CreateResult created = vbk::ComponentRegistry::instance().create(vbk::kPageMillProgId, &state.componentSink);
    EXPECT_EQ(created.status, vbk::CreateStatus::Created) << created.detail;
    auto window = StartMainWindow(state, prompts, std::move(created.object));
    window->show();
    Settle();
    return window;
}

// Leaves through the Exit command and then destroys the window. Tests call it before they read the
// settings file that the session leaves behind.
void Close(std::unique_ptr<frmMain>& window) {
    window->dispatch(IDM_EXIT);
    Settle();
    EXPECT_FALSE(window->isVisible());
    window.reset();
}

// Hands the window the same kind of data a file manager would, local files as URLs, without a real
// drag. The order of files matters, as the window's list ends up reversed.
void Drop(frmMain& window, const std::vector<std::string>& files) {
    QMimeData dropped;
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    dropped.setUrls(urls);
    window.HandleDrop(&dropped);
    Settle();
}

// An empty folder name selects the same folder as the PDF. Otherwise the other-folder button is
// clicked first and its box filled afterwards.
void ChooseDestination(frmMain& window, const std::string& otherFolder) {
    Click(qobject_cast<QRadioButton*>(
        window.control(otherFolder.empty() ? IDC_OPTSAMEFOLDERASPDF : IDC_OPTOTHERDESTINATIONFOLDER)));
    if (auto* box = qobject_cast<QLineEdit*>(window.control(IDC_TXTOTHERDESTINATIONFOLDER));
        box && !otherFolder.empty())
        box->setText(QString::fromStdString(otherFolder));
}

// The word appears on both lines of the page, so converted text can be traced to its document.
// Returning the path lets the call stand directly as an argument of Encrypt.
std::string MakeDocument(const std::string& path, const std::string& word) {
    WriteFile(path, pmtest::MakePdf({pmtest::TextPage({"Protected document " + word, "second line " + word})}));
    return path;
}

// options go before --encrypt, the key arguments after the passwords.
void Encrypt(const std::string& in, const std::string& out, const std::string& user, const std::string& owner,
             const std::vector<std::string>& keyArgs) {
    // qpdf reads the two passwords by position, user first, then the key length and its options up
    // to "--". Newer releases refuse to write RC4 without --allow-weak-crypto, and the unicode
    // mode makes them take the passwords as UTF-8 and convert them to what the key type calls for.
    std::vector<std::string> argv{
        "/usr/bin/qpdf", "--allow-weak-crypto", "--password-mode=unicode", "--encrypt", user, owner};
    argv.insert(argv.end(), keyArgs.begin(), keyArgs.end());
    argv.insert(argv.end(), {"--", in, out});
    const auto r = RunProgram(argv);
    // ASSERT leaves this function only; the calling test carries on with the failure recorded.
    ASSERT_EQ(r.exitCode, 0) << r.out;
}

// Replaces the last four characters, so the path has to end in a three-letter extension:
// "rc4-user.pdf" becomes "rc4-user.txt".
std::string TextFileOf(const std::string& pdf) {
    return pdf.substr(0, pdf.size() - 4) + ".txt";
}

// Every form a password could take in the file if it were stored in the clear.
void ExpectNoPasswordIn(const std::string& ini) {
    // Looks for each word as UTF-8, as Latin-1 and in capitals. For the plain ASCII words the
    // first two are the same bytes; for the accented ones they differ.
    for (const std::string& password : {kAccented, kOwnerWord, kUserAscii, kOwnerAscii}) {
        EXPECT_THAT(ini, Not(HasSubstr(password)));
        const QByteArray latin1 = QString::fromStdString(password).toLatin1();
        EXPECT_THAT(ini, Not(HasSubstr(latin1.toStdString())));
        EXPECT_THAT(ini, Not(HasSubstr(QString::fromStdString(password).toUpper().toStdString())));
    }
}

// Returns the whole "key=value" line without its line end. The leading newline in the search keeps
// a key from matching inside a longer name, and means that a key on the very first line is not
// found. An absent key comes back as "(missing)", distinct from a key with an empty value.
std::string IniLine(const std::string& ini, const std::string& key) {
    const auto at = ini.find("\n" + key + "=");
    if (at == std::string::npos) return "(missing)";
    const auto end = ini.find_first_of("\r\n", at + 1);
    return ini.substr(at + 1, end - at - 1);
}

// One row of the prompt test. An empty user password lets a document open without asking, so the
// rows with an empty user have prompts set to false.
struct ProtectedCase {
    const char* file;
    const char* word;
    std::string user, owner;  // given to qpdf
    std::vector<std::string> key;
    bool prompts;  // opens only with a password
    // Rows that prompt fill in just one of the two, which shows that either password alone opens
    // the document.
    std::string typedOwner, typedUser;
};

TEST(ProtectedDocuments, ThePromptOpensEachDocumentThatNeedsIt) {
    ASSERT_TRUE(FileExists("/usr/bin/qpdf"));
    // Without a settings file the program starts from its defaults, and the test relies on
    // prompting being one of them.
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs;
    // A 128-bit key with AES switched off selects RC4; a 256-bit key is AES in any case.
    const std::vector<std::string> rc4{"128", "--use-aes=n"}, aes256{"256"};
    const std::vector<ProtectedCase> cases = {
        {"rc4-user.pdf", "Amber", kAccented, "", rc4, true, "", kAccented},
        {"rc4-owner.pdf", "Birch", "", kOwnerAscii, rc4, false, "", ""},
        {"rc4-both.pdf", "Cedar", kUserAscii, kOwnerAscii, rc4, true, kOwnerAscii, ""},
        {"aes256-both.pdf", "Delta", kAccented, kOwnerWord, aes256, true, "", kAccented},
        {"aes256-owner-typed.pdf", "Ember", kUserAscii, kOwnerWord, aes256, true, kOwnerWord, ""},
        {"aes256-owner.pdf", "Fjord", "", kOwnerAscii, aes256, false, "", ""},
    };
    // Both lists follow the table's order: files holds each document, prompted only the messages
    // of those that must ask. The prompts seen are later compared with prompted as a whole, so an
    // extra, missing or misplaced one fails.
    std::vector<std::string> files, prompted;
    QStringList texts;
    for (const ProtectedCase& c : cases) {
        const std::string plain = MakeDocument(docs / (std::string("plain-") + c.file), c.word);
        Encrypt(plain, docs / c.file, c.user, c.owner, c.key);
        files.push_back(docs / c.file);
        texts << QString::fromStdString(TextFileOf(docs / c.file));
        if (c.prompts) prompted.push_back(std::string("Enter the passwords for ") + c.file);
    }

    AnsweringPrompts prompts;
    AppState state;
    auto window = StartWindow(state, prompts);
    ASSERT_FALSE(window->startupAborted());
    ASSERT_EQ(state.options.PromptForPasswords, 1);
    // A drop adds its items last first.
    Drop(*window, {files.rbegin(), files.rend()});
    ASSERT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS).size(), 6);
    // Passing the files reversed puts the list back in table order, which the expected prompts and
    // text files below depend on.
    EXPECT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS).front(), QString::fromStdString(files.front()));
    ChooseDestination(*window, "");

    std::vector<std::string> shown;
    ModalUser user([&](QWidget* dialog) {
        // A failed ASSERT only leaves the handler; ModalUser then closes the dialog, so the run
        // can go on to its end.
        ASSERT_EQ(dialog->objectName(), "frmPasswords");
        EXPECT_EQ(dialog->windowTitle(), "PDF Passwords");
        const std::string text = Child<QLabel>(dialog, "lblMessage")->text().toStdString();
        shown.push_back(text);
        auto* check = Child<QCheckBox>(dialog, "chkPromptForPasswords");
        EXPECT_TRUE(check->isChecked());
        EXPECT_EQ(dialog->focusWidget(), check);
        for (const ProtectedCase& c : cases) {
            // The message names the document, and that is how the handler finds which row's
            // passwords to type.
            if (text != std::string("Enter the passwords for ") + c.file) continue;
            Type(Child<QLineEdit>(dialog, "txtOwnerPassword"), c.typedOwner);
            Type(Child<QLineEdit>(dialog, "txtUserPassword"), c.typedUser);
        }
        if (shown.size() == 1) SaveShot(dialog, "password-prompt.png");
        Click(Child<QPushButton>(dialog, "cmdOK"));
    });
    window->dispatch(IDM_CONVERTALL);
    Settle();

    // Documents with only an owner password must be absent here: they convert without a question.
    EXPECT_EQ(shown, prompted);
    EXPECT_THAT(prompts.texts(), ElementsAre("Conversion Complete"));
    EXPECT_EQ(Items(*window, IDC_LSTTEXTFILES), texts);
    for (const ProtectedCase& c : cases) {
        const std::string text = ReadFile(TextFileOf(docs / c.file));
        EXPECT_THAT(text, HasSubstr(std::string("Protected document ") + c.word)) << c.file;
        EXPECT_THAT(text, HasSubstr(std::string("second line ") + c.word)) << c.file;
    }
    // Typed at the prompt, kept in memory only.
    EXPECT_EQ(state.options.PromptForPasswords, 1);
    EXPECT_TRUE(state.options.MasterOwnerPassword.empty());
    Close(window);
    const std::string ini = ReadFile(vbk::SettingsFilePath());
    // An empty text would pass every search for a password, so the file has to hold something
    // first.
    ASSERT_FALSE(ini.empty());
    ExpectNoPasswordIn(ini);
    // Numbers are expected with a space after the equals sign, strings without one.
    EXPECT_EQ(IniLine(ini, "PromptForPasswords"), "PromptForPasswords= 1");
    EXPECT_EQ(IniLine(ini, "MasterOwnerPassword"), "MasterOwnerPassword=");
    EXPECT_EQ(IniLine(ini, "MasterUserPassword"), "MasterUserPassword=");
}

// Same passwords for all: set in the real dialog, stored protected, read back
// by the next start and sent without a prompt.
TEST(ProtectedDocuments, MasterPasswordsAreKeptProtected) {
    ASSERT_TRUE(FileExists("/usr/bin/qpdf"));
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs;
    AnsweringPrompts prompts;
    {
        // This state ends with the block, so the second start below can get the passwords only
        // from the settings file.
        AppState state;
        auto window = StartWindow(state, prompts);
        ModalUser user([&](QWidget* dialog) {
            ASSERT_EQ(dialog->objectName(), "frmPasswordSettings");
            auto* owner = Child<QLineEdit>(dialog, "txtOwnerPassword");
            auto* userBox = Child<QLineEdit>(dialog, "txtUserPassword");
            EXPECT_TRUE(Child<QRadioButton>(dialog, "optPromptForPassword0")->isChecked());
            EXPECT_FALSE(owner->isEnabled());
            // The password boxes stay disabled until the second choice is taken, so the click has
            // to come before the typing.
            Click(Child<QRadioButton>(dialog, "optPromptForPassword1"));
            EXPECT_TRUE(owner->isEnabled());
            // The surrounding blanks are there to be trimmed: the option is expected to hold the
            // bare word afterwards.
            Type(owner, "  " + kOwnerWord + "  ");
            Type(userBox, kAccented);
            SaveShot(dialog, "password-settings.png");
            Click(Child<QPushButton>(dialog, "cmdOK"));
        });
        window->dispatch(IDM_PASSWORDSETTINGS);
        Settle();
        EXPECT_THAT(user.seen, ElementsAre("frmPasswordSettings"));
        // The dialog's numbering runs opposite to the option: choice 1, the master passwords, sets
        // PromptForPasswords to 0.
        EXPECT_EQ(state.options.PromptForPasswords, 0);
        EXPECT_EQ(state.options.MasterOwnerPassword, kOwnerWord);
        EXPECT_EQ(state.options.MasterUserPassword, kAccented);
        Close(window);
    }
    const std::string ini = ReadFile(vbk::SettingsFilePath());
    ExpectNoPasswordIn(ini);
    EXPECT_EQ(IniLine(ini, "PromptForPasswords"), "PromptForPasswords= 0");
    EXPECT_NE(IniLine(ini, "MasterOwnerPassword"), "MasterOwnerPassword=");
    EXPECT_NE(IniLine(ini, "MasterUserPassword"), "MasterUserPassword=");
    // An absent key would also differ from "MasterOwnerPassword=", so it is ruled out separately.
    EXPECT_NE(IniLine(ini, "MasterOwnerPassword"), "(missing)");

    // The user password opens the RC4 copy in its single-byte form and the AES-256 copy in UTF-8.
    const std::string rc4 = docs / "rc4.pdf", aes = docs / "aes256.pdf";
    // The owner password here is not the stored master one, so this copy opens through the user
    // password alone. In the AES copy both match.
    Encrypt(MakeDocument(docs / "plain1.pdf", "Gale"), rc4, kAccented, kOwnerAscii, {"128", "--use-aes=n"});
    Encrypt(MakeDocument(docs / "plain2.pdf", "Heath"), aes, kAccented, kOwnerWord, {"256"});
    AppState state;
    auto window = StartWindow(state, prompts);
    EXPECT_EQ(state.options.PromptForPasswords, 0);
    EXPECT_EQ(state.options.MasterOwnerPassword, kOwnerWord);
    EXPECT_EQ(state.options.MasterUserPassword, kAccented);
    window->dispatcher().run(Routine::NewConversion);
    Drop(*window, {aes, rc4});
    ChooseDestination(*window, "");
    // No dialog is expected. Should one open, it is closed so that the run can end, and its name
    // in seen fails the test.
    ModalUser user([&](QWidget* dialog) { dialog->close(); });
    window->dispatch(IDM_CONVERTALL);
    Settle();
    EXPECT_TRUE(user.seen.empty());
    // The same prompts object served the first window too, so this also shows that setting the
    // passwords raised no message box.
    EXPECT_THAT(prompts.texts(), ElementsAre("Conversion Complete"));
    EXPECT_THAT(ReadFile(TextFileOf(rc4)), HasSubstr("Protected document Gale"));
    EXPECT_THAT(ReadFile(TextFileOf(aes)), HasSubstr("Protected document Heath"));
    Close(window);
    // The second session had the passwords loaded in the clear, so what it leaves on disk is
    // checked again.
    ExpectNoPasswordIn(ReadFile(vbk::SettingsFilePath()));
}

std::vector<std::string> TemporaryDownloads() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = entry.path().filename().string();
        // "vbk" and ".tmp" make seven characters, so a longer name has at least one between them:
        // "vbk1.tmp" counts, "vbk.tmp" does not. The length test comes before substr, which would
        // throw on a name shorter than four.
        if (name.rfind("vbk", 0) == 0 && name.size() > 7 && name.substr(name.size() - 4) == ".tmp")
            left.push_back(name);
    }
    return left;
}

// Adds one address through the real Add Web-based PDF dialog.
void AddWebDocument(frmMain& window, const std::string& address, const std::string& screenshot = "") {
    // Lives only for this call, so it is gone before a test sets up its own ModalUser for the
    // conversion.
    ModalUser user([&](QWidget* dialog) {
        ASSERT_EQ(dialog->objectName(), "frmWebPDF");
        auto* box = Child<QLineEdit>(dialog, "txtURL");
        EXPECT_EQ(box->text(), "http://");
        EXPECT_EQ(dialog->focusWidget(), box);
        Type(box, address);
        if (!screenshot.empty()) SaveShot(dialog, screenshot);
        Click(Child<QPushButton>(dialog, "cmdOK"));
    });
    window.dispatch(IDM_ADDWEBPDF);
    Settle();
    // Exactly one dialog means the address was accepted the first time.
    EXPECT_THAT(user.seen, ElementsAre("frmWebPDF"));
}

TEST(WebDocuments, ADownloadedDocumentConvertsLikeTheLocalFile) {
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir served, local, out;
    const std::string pdf = pmtest::MakePdf(
        {pmtest::TextPage({"Fetched from the web", "line two of the first page"}), pmtest::TextPage({"Page two"})});
    // The capital extension is deliberate input: the text file is still expected as Report.txt.
    WriteFile(served / "Report.PDF", pdf);
    WriteFile(local / "local.pdf", pdf);
    LocalWebServer server(served.path());
    const std::string address = server.url("http", "/files/Report.PDF");

    AnsweringPrompts prompts;
    AppState state;
    auto window = StartWindow(state, prompts);
    AddWebDocument(*window, address, "web-dialog.png");
    Drop(*window, {local / "local.pdf"});
    EXPECT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS),
              QStringList({QString::fromStdString(address), QString::fromStdString(local / "local.pdf")}));
    ChooseDestination(*window, out.path());
    window->dispatch(IDM_CONVERTALL);
    Settle();

    EXPECT_THAT(prompts.texts(), ElementsAre("Conversion Complete"));
    const std::string webText = out / "Report.txt", localText = out / "local.txt";
    ASSERT_TRUE(FileExists(webText));
    EXPECT_THAT(Items(*window, IDC_LSTTEXTFILES), testing::Contains(QString::fromStdString(webText)));
    EXPECT_THAT(ReadFile(webText), HasSubstr("Fetched from the web"));
    EXPECT_THAT(ReadFile(webText), HasSubstr("Page two"));
    // Both sources hold the same bytes, so the local conversion serves as the reference for the
    // downloaded one.
    EXPECT_TRUE(ReadFile(webText) == ReadFile(localText));
    EXPECT_TRUE(TemporaryDownloads().empty());

    // A missing document becomes the run's error record, shown in the error list.
    prompts.messages.clear();
    window->dispatcher().run(Routine::NewConversion);
    const std::string missing = server.url("http", "/files/absent.pdf");
    AddWebDocument(*window, missing);
    std::string errors;
    ModalUser user([&](QWidget* dialog) {
        // Reached because AnsweringPrompts says Yes to viewing the errors.
        ASSERT_EQ(dialog->objectName(), "frmErrors");
        errors = Child<QPlainTextEdit>(dialog, "txtErrors")->toPlainText().toStdString();
        SaveShot(dialog, "web-errors.png");
        dialog->close();
    });
    window->dispatch(IDM_CONVERTALL);
    Settle();
    EXPECT_THAT(prompts.texts(),
                ElementsAre("Conversion complete with errors.\r\nWould you like to view the errors?\r\n"));
    // The record takes its name from the last part of the address and its path from the whole
    // address. Lines end in a bare newline here because that is how the text box returns them,
    // unlike the message box text above.
    EXPECT_EQ(errors, "PDF Name: absent.pdf\nPath: " + missing +
                          "\nError: Conversion not completed.  Unable to download PDF file.\n" + std::string(25, '=') +
                          "\n");
    EXPECT_FALSE(FileExists(out / "absent.txt"));
    EXPECT_TRUE(TemporaryDownloads().empty());
    Close(window);
}

}  // namespace

// Tests register themselves during static initialisation, so the one defined after main is run as
// well.
int main(int argc, char** argv) {
    return vbk::test::RunSuiteOnXvfb(argc, argv);
}

// What a run leaves and shows: the boxes, the error list, the text-file list, and
// every file of the destination.
struct RunSeen {
    std::vector<std::string> boxes;
    std::string errorList;
    QStringList textFiles;
    // Keyed by bare file name, without the folder. The map sorts its entries, so the order in
    // which the directory is walked does not affect a comparison.
    std::map<std::string, std::string> files;
    bool operator==(const RunSeen&) const = default;
};

// Runs one whole session from a clean start and collects what it showed and left. out must end in
// a slash, because the older names are appended to it directly.
RunSeen RunMixedJob(const std::vector<std::string>& documents, const std::string& out,
                    const std::vector<std::string>& olderTexts) {
    // Both runs use the same folder, so the first one's results have to go before the older texts
    // are laid out again.
    fs::remove_all(out);
    for (const std::string& name : olderTexts) WriteFile(out + name, "older " + name + "\n");
    fs::remove_all(vbk::SettingsFolderPath());
    AnsweringPrompts prompts;
    AppState state;
    auto window = StartWindow(state, prompts);
    // Set after the start, which would otherwise bring in the defaults. With no prompt and no
    // master password the locked document has to fail instead of waiting for an answer.
    state.options.PromptForPasswords = 0;
    state.options.MasterOwnerPassword.clear();
    state.options.MasterUserPassword.clear();
    window->dispatcher().run(Routine::NewConversion);
    Drop(*window, documents);
    ChooseDestination(*window, out);
    RunSeen seen;
    ModalUser user([&](QWidget* dialog) {
        // Only the error list has this box; any other dialog is just closed so that the run
        // continues.
        if (auto* text = dialog->findChild<QPlainTextEdit*>("txtErrors")) {
            seen.errorList = text->toPlainText().toStdString();
            SaveShot(dialog, "mixed-job-errors.png");  // the last run's: documents in flight
        }
        dialog->close();
    });
    window->dispatch(IDM_CONVERTALL);
    Settle();
    seen.boxes = prompts.texts();
    seen.textFiles = Items(*window, IDC_LSTTEXTFILES);
    Close(window);
    // The walk includes subfolders and hidden files, so anything a run forgot to remove shows up
    // in the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (!entry.is_directory()) seen.files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return seen;
}

// Good, damaged, encrypted (no prompt) and same-named documents into one folder
// holding older texts of their names: with documents in flight the window shows
// and leaves what one document at a time does.
TEST(InFlight, AMixedJobLeavesAndShowsWhatOneAtATimeDoes) {
    ASSERT_TRUE(FileExists("/usr/bin/qpdf"));
    TempDir docs;
    // Some of these paths are only names at this point; their files are written just below, before
    // the first run.
    std::vector<std::string> documents{
        MakeDocument(docs / "a/r.pdf", "Alder"), docs / "damaged.pdf", docs / "locked.pdf",
        MakeDocument(docs / "b/r.pdf", "Birch"), docs / "c/r.pdf",     MakeDocument(docs / "good.pdf", "Cedar")};
    WriteFile(docs / "damaged.pdf", "%PDF-1.4\nnot a document after all\n");
    Encrypt(MakeDocument(docs / "plain.pdf", "Elm"), docs / "locked.pdf", "user-pw", "owner-pw", {"256"});
    const std::string whole = ReadFile(MakeDocument(docs / "d/whole.pdf", "Fir"));
    // A PDF's cross-reference table and trailer stand at its end, so the first third is a document
    // without either.
    WriteFile(docs / "c/r.pdf", whole.substr(0, whole.size() / 3));  // cut short
    const std::string out = docs / "out/";
    const std::vector<std::string> older{"r.txt", "r (2).txt", "damaged.txt", "locked.txt", "good.txt"};

    ::setenv("VBK_PARALLEL_DOCUMENTS", "1", 1);
    // The variable is set to 1 for this reference run and removed again before the second, which
    // uses the program's own default.
    const RunSeen one = RunMixedJob(documents, out, older);
    ::unsetenv("VBK_PARALLEL_DOCUMENTS");
    const RunSeen many = RunMixedJob(documents, out, older);

    // Compared field by field, so a failure tells which part of the outcome differs.
    EXPECT_EQ(one.boxes, many.boxes);
    EXPECT_EQ(one.errorList, many.errorList);
    EXPECT_EQ(one.textFiles, many.textFiles);
    EXPECT_EQ(one.files, many.files);
    // The failures kept their older texts, the good ones were replaced.
    EXPECT_EQ(many.files.at("damaged.txt"), "older damaged.txt\n");
    EXPECT_EQ(many.files.at("locked.txt"), "older locked.txt\n");
    EXPECT_THAT(many.files.at("good.txt"), HasSubstr("Protected document Cedar"));
    EXPECT_THAT(many.errorList, HasSubstr("locked.pdf"));
    // Five is the number of older texts laid out: two for the r documents and one each for
    // damaged, locked and good. A leftover working file would make it six.
    EXPECT_EQ(many.files.size(), 5u) << "something hidden was left";
}
