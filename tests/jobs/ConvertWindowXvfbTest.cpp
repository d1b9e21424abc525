// The conversion run in the whole windowed program on a virtual X display of
// its own, with the real PAGEMILL component from the build's registry: real
// key presses and clicks, the product's own message boxes and error list, and
// the text files compared with what vbkconsole writes from the same settings.
#include "core/ConversionCall.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "jobs/ListFiles.h"
#include "shell/AppState.h"
#include "shell/CommandIds.h"
#include "shell/JobWiring.h"
#include "shell/LayoutFont.h"
#include "shell/Prompts.h"
#include "shell/frmErrors.h"
#include "shell/frmMain.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XvfbSuite.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>

namespace {

using namespace vbk::shell;
using ::testing::ElementsAre;
using vbk::test::BuildPath;
using vbk::test::FileExists;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;
using vbk::test::WriteFile;
namespace fs = std::filesystem;

const std::string kEquals(25, '=');

void Settle(int milliseconds = 200) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs step on every turn of whichever event loop is running (the window's own
// pumps, a message box, the error list) until it answers true.
class Watch {
public:
    explicit Watch(std::function<bool()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (step_()) timer_.stop();
        });
        timer_.start(5);
    }

private:
    std::function<bool()> step_;
    QTimer timer_;
};

// Every message goes to Qt's own box, shown on the display; the request is kept
// as the routine made it (CR LF and all), with its owner.
Prompts& QtBoxes() {
    static QtPrompts boxes;
    return boxes;
}

struct RealBoxes : vbk::test::ScriptedPrompts {
    RealBoxes() { showOn = &QtBoxes(); }
    std::optional<std::string> chooseFolder(QWidget*, const std::string&, const std::string&) override {
        ADD_FAILURE() << "no folder is chosen here";
        return std::nullopt;
    }
};

// The screen as a user sees it, cut to the given windows' frames.
void SaveScreen(const std::vector<QWidget*>& windows, const std::string& name) {
    QRect area;
    for (QWidget* w : windows) area = area.united(w->frameGeometry());
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    fs::create_directories(BuildPath("tests/jobs"));
    EXPECT_TRUE(shot.save(QString::fromStdString(BuildPath("tests/jobs/" + name)))) << name;
}

template <class T>
T* VisibleTopLevel(const char* objectName = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* typed = dynamic_cast<T*>(w);
        if (typed == nullptr || !typed->isVisible()) continue;
        if (objectName != nullptr && typed->objectName() != objectName) continue;
        if (typed->windowHandle() == nullptr || !typed->windowHandle()->isExposed()) continue;
        return typed;
    }
    return nullptr;
}

// Answers each message box that appears with button once it has been on screen
// for a moment; with screenshot set, the first box is saved together with the
// window behind it.
class BoxAnswerer {
public:
    BoxAnswerer(frmMain& window, QMessageBox::StandardButton button, std::string screenshot = {})
        : watch_([this, &window, button, screenshot] {
              QMessageBox* box = VisibleTopLevel<QMessageBox>();
              if (box == nullptr) {
                  since_.invalidate();
                  return false;
              }
              if (!since_.isValid()) since_.start();
              if (since_.elapsed() < 300) return false;  // painted and flushed to the server
              boxTexts.push_back(box->text());
              icons.push_back(box->icon());
              captions.push_back(box->windowTitle());
              if (!screenshot.empty() && boxTexts.size() == 1) SaveScreen({&window, box}, screenshot);
              since_.invalidate();
              QAbstractButton* target = box->button(button);
              if (target == nullptr) target = box->button(QMessageBox::Ok);
              EXPECT_NE(target, nullptr);
              if (target != nullptr) QTest::mouseClick(target, Qt::LeftButton);
              return false;
          }) {}
    QStringList boxTexts, captions;
    std::vector<QMessageBox::Icon> icons;

private:
    QElapsedTimer since_;
    Watch watch_;
};

// ---- documents --------------------------------------------------------------------

struct Document {
    std::string name;
    std::vector<std::string> words;  // each must reach the text file
};

// Pages of known words; accented ones show the encodings apart.
std::string MakeDocument(const std::string& folder, const Document& doc, int pages = 2) {
    std::vector<pmtest::Page> content;
    for (int p = 1; p <= pages; ++p) {
        std::vector<std::string> lines{"Page " + std::to_string(p) + " of " + doc.name};
        for (const std::string& word : doc.words) lines.push_back(word + "    column " + std::to_string(p));
        content.push_back(pmtest::TextPage(lines));
    }
    WriteFile(folder + doc.name, pmtest::MakePdf(content));
    return folder + doc.name;
}

const std::vector<Document> kDocuments = {
    {"alpha.pdf", {"Aardvark amber anchor", "caf\xC3\xA9 na\xC3\xAFve"}},
    {"bravo.pdf",
     {"Bison basalt beacon",
      "Gr\xC3\xBC\xC3\x9F"
      "e"}},
    {"charlie.pdf", {"Cheetah cobalt compass"}},
};

std::string TextName(const std::string& pdf) {
    return pdf.substr(0, pdf.rfind('.')) + ".txt";
}

// A job kept from an earlier session, loaded when the window starts.
void KeepJob(const std::vector<std::string>& entries) {
    fs::create_directories(vbk::SettingsFolderPath());
    WriteFile(vbk::SettingsFolderPath() + "PDFDocumentsList.txt", vbk::FormatListFile(entries));
}

// ---- the window --------------------------------------------------------------------

std::unique_ptr<frmMain> StartWindow(AppState& state, Prompts& prompts = QtBoxes()) {
    state.settingsFile = vbk::SettingsFilePath();
    vbk::CreateResult created = vbk::ComponentRegistry::instance().create(vbk::kPageMillProgId, &state.componentSink);
    EXPECT_EQ(created.status, vbk::CreateStatus::Created) << created.detail;
    auto window = StartMainWindow(state, prompts, std::move(created.object));
    window->show();
    window->activateWindow();
    Settle();
    return window;
}

QStringList Items(frmMain& window, int id) {
    auto* list = qobject_cast<QListWidget*>(window.control(id));
    QStringList items;
    for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// Picks "Other (Please Specify)" and types the folder, as a user does.
void ChooseDestination(frmMain& window, const std::string& folder) {
    QTest::mouseClick(static_cast<QAbstractButton*>(window.control(IDC_OPTOTHERDESTINATIONFOLDER)), Qt::LeftButton);
    auto* box = static_cast<QLineEdit*>(window.control(IDC_TXTOTHERDESTINATIONFOLDER));
    ASSERT_TRUE(box->isEnabled());
    box->clear();
    QTest::keyClicks(box, QString::fromStdString(folder));
}

// Ctrl+D, pressed where the keyboard focus is; the run ends before it returns.
void PressConvertAll(frmMain& window) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == &window ? focus : &window, Qt::Key_D, Qt::ControlModifier);
}

void CloseWithCtrlQ(std::unique_ptr<frmMain>& window) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == window.get() ? focus : window.get(), Qt::Key_Q,
                    Qt::ControlModifier);
    Settle(100);
    EXPECT_FALSE(window->isVisible());
    window.reset();
}

// vbkconsole on the same documents, with the settings the window wrote when it closed.
std::map<std::string, std::string> ConsoleTexts(const std::string& documents, const std::string& out) {
    fs::create_directories(out);
    RunProgram({BuildPath("bin/vbkconsole"), documents, out});
    std::map<std::string, std::string> texts;
    for (const auto& entry : fs::directory_iterator(out)) texts[entry.path().filename()] = ReadFile(entry.path());
    return texts;
}

std::map<std::string, std::string> TextsIn(const std::string& folder) {
    std::map<std::string, std::string> texts;
    for (const auto& entry : fs::directory_iterator(folder)) texts[entry.path().filename()] = ReadFile(entry.path());
    return texts;
}

std::string Record(const std::string& folder, const std::string& name, const std::string& message,
                   bool possibleCauses) {
    std::string r = "PDF Name: " + name + "\r\nPath: " + folder + name + "\r\nError: Conversion not completed.  " +
                    message + "\r\n";
    if (possibleCauses)
        r += "Possible causes include: 1) File is not a valid PDF document, 2) Passwords are incorrect.\r\n";
    return r + kEquals + "\r\n";
}

// ---- the tests ------------------------------------------------------------------------

TEST(ConvertWindow, ConvertAllWithErrorsListsTheTextsAndShowsTheRecords) {
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs, out;
    std::vector<std::string> entries;
    for (const Document& d : kDocuments) entries.push_back(MakeDocument(docs.path(), d));
    // A download that broke off: the header and the first object, no pages, no trailer.
    const std::string whole = pmtest::MakePdf({pmtest::TextPage({"Damaged beyond repair"})});
    WriteFile(docs / "damaged.pdf", whole.substr(0, whole.size() / 3));
    entries.insert(entries.begin() + 1, docs / "damaged.pdf");
    entries.insert(entries.begin() + 3, docs / "missing.pdf");  // deleted since the job was kept
    // A page tree whose only page is not in the file: no page to read, no text.
    WriteFile(docs / "no-page.pdf", pmtest::PdfWithOnlyKid("9 0 R"));
    entries.insert(entries.begin() + 4, docs / "no-page.pdf");
    KeepJob(entries);

    AppState state;
    RealBoxes prompts;
    auto window = StartWindow(state, prompts);
    ASSERT_FALSE(window->startupAborted());
    ASSERT_EQ(Items(*window, IDC_LSTPDFDOCUMENTS).size(), 6);
    ChooseDestination(*window, out.path());

    BoxAnswerer answerer(*window, QMessageBox::Yes, "convert-question.png");
    QString errorListText;
    bool errorListModal = false, blocksTheWindow = false;
    QElapsedTimer since;
    Watch errorList([&] {
        auto* errors = VisibleTopLevel<vbk::frmErrors>("frmErrors");
        if (errors == nullptr) return false;
        if (!since.isValid()) since.start();
        if (since.elapsed() < 300) return false;
        errorListText = errors->textBox()->toPlainText();
        errorListModal = errors->isModal();
        blocksTheWindow = QApplication::activeModalWidget() == errors && errors->parentWidget() == window.get();
        SaveScreen({errors}, "convert-errors.png");
        errors->close();
        return true;
    });

    PressConvertAll(*window);
    Settle(100);

    const std::string question = "Conversion complete with errors.\r\nWould you like to view the errors?\r\n";
    EXPECT_THAT(prompts.texts(), ElementsAre(question));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Verbatik");
    EXPECT_EQ(prompts.messages[0].icon, vbk::MessageIcon::Question);
    EXPECT_EQ(prompts.messages[0].buttons, vbk::MessageButtons::YesNo);
    EXPECT_EQ(prompts.owners[0], window.get());
    // The box on screen: the same two lines, the question icon, answered Yes.
    EXPECT_THAT(answerer.boxTexts,
                ElementsAre("Conversion complete with errors.\nWould you like to view the errors?\n"));
    EXPECT_THAT(answerer.icons, ElementsAre(QMessageBox::Question));
    EXPECT_THAT(answerer.captions, ElementsAre("Verbatik"));

    // The records, in the order of their documents, shown unchanged (one line break per CR LF).
    const char* opening = "An error occurred opening the PDF document.";
    std::string records = Record(docs.path(), "damaged.pdf", opening, true) + "\r\n" +
                          Record(docs.path(), "missing.pdf", opening, true) + "\r\n" +
                          Record(docs.path(), "no-page.pdf", opening, true);
    EXPECT_EQ(errorListText.toStdString(), QString::fromStdString(records).replace("\r\n", "\n").toStdString());
    EXPECT_TRUE(errorListModal);
    EXPECT_TRUE(blocksTheWindow);

    QStringList expectedTexts;
    for (const Document& d : kDocuments) {
        const std::string text = out / TextName(d.name);
        expectedTexts << QString::fromStdString(text);
        ASSERT_TRUE(FileExists(text)) << text;
        const std::string content = ReadFile(text);
        EXPECT_NE(content.find(d.words.front()), std::string::npos) << content;
        EXPECT_EQ(content.find('\r'), std::string::npos) << "LF line ends by default";
    }
    EXPECT_EQ(Items(*window, IDC_LSTTEXTFILES), expectedTexts);
    EXPECT_EQ(TextsIn(out.path()).size(), kDocuments.size()) << "nothing for the damaged, missing or pageless document";
    EXPECT_EQ(state.flags.ConversionInProgress, 0);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(static_cast<QPushButton*>(window->control(IDC_CMDCANCEL))->isEnabled());

    CloseWithCtrlQ(window);
    TempDir console;
    EXPECT_EQ(ConsoleTexts(docs.path(), console.path()), TextsIn(out.path()));
}

// The same documents converted by the window and by vbkconsole, over option sets
// chosen in the window's Options menu.
struct OptionSet {
    const char* name;
    std::vector<int> menuCommands;  // clicked in this order, from the defaults
    const char* lineEnd;            // expected in every text
    const char* accented;           // how "café" reaches the file
};

class ConvertWindowOptions : public testing::TestWithParam<OptionSet> {};

TEST_P(ConvertWindowOptions, TextsAreThoseOfTheConsole) {
    const OptionSet& set = GetParam();
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs, out;
    std::vector<std::string> entries;
    for (const Document& d : kDocuments) entries.push_back(MakeDocument(docs.path(), d));
    KeepJob(entries);

    AppState state;
    RealBoxes prompts;
    auto window = StartWindow(state, prompts);
    ASSERT_FALSE(window->startupAborted());
    for (int id : set.menuCommands) window->menuAction(id)->trigger();
    ChooseDestination(*window, out.path());
    BoxAnswerer answerer(*window, QMessageBox::Ok);
    PressConvertAll(*window);
    Settle(100);
    EXPECT_THAT(prompts.texts(), ElementsAre("Conversion Complete"));
    EXPECT_THAT(answerer.icons, ElementsAre(QMessageBox::Information));
    EXPECT_EQ(Items(*window, IDC_LSTTEXTFILES).size(), 3);
    CloseWithCtrlQ(window);

    const auto texts = TextsIn(out.path());
    ASSERT_EQ(texts.size(), 3u);
    const std::string alpha = texts.begin()->second;
    EXPECT_NE(alpha.find(std::string("column 1") + set.lineEnd), std::string::npos) << alpha;
    EXPECT_NE(alpha.find(set.accented), std::string::npos) << alpha;
    TempDir console;
    EXPECT_EQ(ConsoleTexts(docs.path(), console.path()), texts);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ConvertWindowOptions,
    testing::Values(
        OptionSet{"LayoutOffUtf8Unix", {IDM_KEEPLAYOUT, IDM_ENC_UTF8, IDM_EOL_UNIX}, "\n", "caf\xC3\xA9 na\xC3\xAFve"},
        OptionSet{"LayoutAscii7MacPageBreaks", {IDM_ENC_ASCII7, IDM_EOL_MAC, IDM_NOPAGEBREAKS}, "\r", "cafe"},
        OptionSet{"LayoutLatin1Dos", {IDM_ENC_LATIN1, IDM_EOL_DOS}, "\r\n", "caf\xE9 na\xEFve"}),
    [](const testing::TestParamInfo<OptionSet>& info) { return std::string(info.param.name); });

// With no settings file both programs write UTF-8 with LF line ends, so no
// character of a Greek or a Chinese document is lost.
TEST(ConvertWindow, WithoutASettingsFileTextsAreUtf8WithLf) {
    const std::vector<Document> documents = {
        {"greek.pdf",
         {"\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 "
          "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5"}},  // Καλημέρα κόσμε
        {"chinese.pdf", {"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C"}},  // 你好，世界
    };
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs, out, console;
    std::vector<std::string> entries;
    for (const Document& d : documents) entries.push_back(MakeDocument(docs.path(), d));
    const auto consoleTexts = ConsoleTexts(docs.path(), console.path());
    ASSERT_FALSE(FileExists(vbk::SettingsFilePath()));
    KeepJob(entries);

    AppState state;
    RealBoxes prompts;
    auto window = StartWindow(state, prompts);
    ASSERT_FALSE(window->startupAborted());
    EXPECT_TRUE(window->menuAction(IDM_ENC_UTF8)->isChecked());
    EXPECT_TRUE(window->menuAction(IDM_EOL_UNIX)->isChecked());
    ChooseDestination(*window, out.path());
    BoxAnswerer answerer(*window, QMessageBox::Ok);
    PressConvertAll(*window);
    Settle(100);
    EXPECT_THAT(prompts.texts(), ElementsAre("Conversion Complete"));
    CloseWithCtrlQ(window);

    const auto texts = TextsIn(out.path());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts, consoleTexts);
    for (const Document& d : documents) {
        const std::string& text = texts.at(TextName(d.name));
        EXPECT_NE(text.find(d.words.front()), std::string::npos) << text;
        EXPECT_NE(text.find("column 1\n"), std::string::npos) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
        EXPECT_EQ(text.find('?'), std::string::npos) << text;
    }
}

TEST(ConvertWindow, CancelDuringTheSecondOfFiveStopsIt) {
    constexpr int kLongPages = 20000;
    fs::remove_all(vbk::SettingsFolderPath());
    TempDir docs, out;
    const std::vector<std::string> names = {"one.pdf", "two.pdf", "three.pdf", "four.pdf", "five.pdf"};
    std::vector<std::string> entries;
    for (const std::string& name : names)
        // The second is long enough to be caught while the component works on it.
        entries.push_back(
            MakeDocument(docs.path(), {name, {"Some words on " + name}}, name == "two.pdf" ? kLongPages : 1));
    KeepJob(entries);

    AppState state;
    RealBoxes prompts;
    auto window = StartWindow(state, prompts);
    ASSERT_FALSE(window->startupAborted());
    ChooseDestination(*window, out.path());
    BoxAnswerer answerer(*window, QMessageBox::Ok);

    // The furthest the bar went, and its range then (the end of the run empties it).
    auto* bar = static_cast<QProgressBar*>(window->control(IDC_PROGRESSBAR));
    int furthest = 0, range = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (value > furthest) furthest = value, range = bar->maximum();
    });
    auto* cancel = static_cast<QPushButton*>(window->control(IDC_CMDCANCEL));
    bool clicked = false, secondWrittenAtClick = true, cancelEnabled = false, greyedAtOnce = false;
    std::string statusAtClick;
    int secondSeen = 0;
    Watch clicker([&] {
        const std::string status = window->statusText();
        if (status.find("two.pdf") == std::string::npos) return false;
        // The first turn may be the status update itself; the next one is served
        // while the component works on the document.
        if (++secondSeen < 2) return false;
        statusAtClick = status;
        secondWrittenAtClick = FileExists(out / "two.txt");
        cancelEnabled = cancel->isEnabled();
        QTest::mouseClick(cancel, Qt::LeftButton);
        greyedAtOnce = !cancel->isEnabled();
        clicked = true;
        return true;
    });

    PressConvertAll(*window);
    Settle(100);

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(greyedAtOnce);
    EXPECT_THAT(statusAtClick, testing::EndsWith("two.pdf"));
    EXPECT_FALSE(secondWrittenAtClick) << "clicked after the second document was written";
    EXPECT_THAT(prompts.texts(), ElementsAre("Conversion Cancelled By User"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].icon, vbk::MessageIcon::Warning);
    EXPECT_EQ(prompts.messages[0].caption, "Verbatik");
    EXPECT_EQ(prompts.owners[0], nullptr);
    // The bar stopped inside the second document of five.
    EXPECT_GT(range, 0);
    EXPECT_GE(furthest * 5, range);
    EXPECT_LT(furthest * 5, range * 2);
    EXPECT_THAT(answerer.boxTexts, ElementsAre("Conversion Cancelled By User"));
    EXPECT_THAT(answerer.icons, ElementsAre(QMessageBox::Warning));

    // The second document was stopped where it was: neither listed nor written.
    // Those after it have no text either, converted ahead or not.
    EXPECT_EQ(Items(*window, IDC_LSTTEXTFILES), (QStringList{QString::fromStdString(out / "one.txt")}));
    for (const char* name : {"two.txt", "three.txt", "four.txt", "five.txt"})
        EXPECT_FALSE(FileExists(out / name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1) << "left behind";
    EXPECT_EQ(state.flags.ConversionInProgress, 0);
    CloseWithCtrlQ(window);
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does, so the pictures show what a user sees.
    return vbk::test::RunSuiteOnXvfb(argc, argv);
}
