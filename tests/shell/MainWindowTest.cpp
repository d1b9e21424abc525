/*
 * GoogleTest cases that drive a real frmMain through widgets, simulated input and direct calls,
 * then check its menus, geometry, control states, messages and settings file. A window test builds
 * a Harness, writes any settings text, and only then asks for the window, because start-up reads
 * that file while the window is being made. The harness holds the options, flags and scripted
 * prompts that the window works on; declared first, it is destroyed last. Routines that must be
 * seen during start-up are connected in the callback given to window(). Modal dialogs and popup
 * menus block their caller, so a zero-length timer armed beforehand handles them.
 */
#include "WidgetFixture.h"
#include "core/Util.h"

#include "core/Profile.h"
#include "shell/CommandIds.h"
#include "shell/ControlStates.h"
#include "shell/Icons.h"
#include "shell/Resize.h"
#include "shell/Toolbar.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cstdlib>
#include <thread>

namespace vbk::shell {
namespace {

using test::Harness;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

QString Text(const QAction* action) {
    return action == nullptr ? QStringLiteral("<none>") : action->text();
}

TEST(MainWindowMenus, TextsAndIdsOfEveryItem) {
    Harness s;
    auto w = s.window();
    // Ids run from 40600 to 40632, and 40631 is not in the table. Submenu titles such as 40613
    // have ids too, so menuAction() must find them as well as the commands. The comparison covers
    // the whole text, with the ampersand and the shortcut after the tab.
    const std::pair<int, const char*> items[] = {
        {40600, "&File"},
        {40601, "&New Conversion Job\tCtrl+N"},
        {40602, "&Add PDF...\tCtrl+A"},
        {40603, "Add &Folder...\tCtrl+F"},
        {40604, "Add &Web-based PDF..."},
        {40605, "Convert &Selected Document"},
        {40606, "&Convert All Documents\tCtrl+D"},
        {40607, "View &PDF Document"},
        {40608, "View &Text File"},
        {40609, "E&xit\tCtrl+Q"},
        {40610, "Options"},
        {40611, "&Save Current Job on Exit"},
        {40612, "&Include Subfolders"},
        {40613, "End of Line Formats"},
        {40614, "DOS/Windows"},
        {40615, "Unix"},
        {40616, "Mac"},
        {40617, "Output Encodings"},
        {40618, "Latin1"},
        {40619, "ASCII7"},
        {40620, "UTF-8"},
        {40621, "Produce Simple &HTML"},
        {40622, "Keep &Original Layout"},
        {40623, "No Page &Breaks"},
        {40624, "&Word Wrap..."},
        {40625, "Page &Range..."},
        {40626, "Security"},
        {40627, "&Password Settings..."},
        {40628, "Help"},
        {40629, "&Contents\tF1"},
        {40630, "Verbatik on the &Web"},
        {40632, "&About"},
    };
    for (const auto& [id, text] : items) EXPECT_EQ(Text(w->menuAction(id)), QString::fromLatin1(text)) << id;

    // The menu bar's order and its separators.
    const QList<QAction*> bar = w->menuBar()->actions();
    // An ASSERT, because bar[0] and bar[3] are indexed next and a shorter menu bar would read past
    // its end.
    ASSERT_EQ(bar.size(), 4);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(bar[3]->text(), QStringLiteral("Help"));
    QStringList file;
    // Separators become "-", so one joined string pins the items, their order and their grouping
    // together.
    for (QAction* a : bar[0]->menu()->actions()) file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file.join(QLatin1Char('|')),
              QStringLiteral("&New Conversion Job\tCtrl+N|&Add PDF...\tCtrl+A|Add &Folder...\tCtrl+F|"
                             "Add &Web-based PDF...|-|Convert &Selected Document|&Convert All Documents\tCtrl+D|-|"
                             "View &PDF Document|View &Text File|-|E&xit\tCtrl+Q"));
}

// Collects the ids in 40611 to 40623 whose menu item is checked. Ids without an action are
// skipped. The range also spans the submenu titles 40613 and 40617, so a title that became checked
// would turn up as an extra id in the exact set comparison.
std::set<int> CheckedOptions(frmMain& w) {
    std::set<int> checked;
    for (int id = 40611; id <= 40623; ++id)
        if (QAction* a = w.menuAction(id); a != nullptr && a->isChecked()) checked.insert(id);
    return checked;
}

// With no settings file the checked items are 40611, 40612, 40615 (Unix), 40620 (UTF-8), 40622 and
// 40623. The same-folder option is selected, which is why the folder box and its chooser button
// start disabled.
TEST(MainWindowStartup, DefaultsWithoutASettingsFile) {
    Harness s;
    auto w = s.window();
    EXPECT_FALSE(w->startupAborted());
    EXPECT_EQ(CheckedOptions(*w), (std::set<int>{40611, 40612, 40615, 40620, 40622, 40623}));
    EXPECT_TRUE(static_cast<QRadioButton*>(w->control(IDC_OPTSAMEFOLDERASPDF))->isChecked());
    EXPECT_FALSE(w->control(IDC_TXTOTHERDESTINATIONFOLDER)->isEnabled());
    EXPECT_FALSE(w->control(IDC_IBTNSELECTDESTFOLDER)->isEnabled());
    EXPECT_FALSE(w->control(IDC_CMDCANCEL)->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Verbatik"));
    EXPECT_EQ(w->outerSize(), (WindowSize{473, 486}));
    EXPECT_TRUE(s.prompts.messages.empty());
    EXPECT_FALSE(vbk::test::FileExists(s.state.settingsFile));  // nothing written before shutdown
}

// Out-of-range numbers are kept in the options as read and are not corrected. EOL=5 matches none
// of the three line-ending items, so none is checked, while KeepOriginalLayout=2 still shows as
// checked. DestinationFolderSameAsPDF=2 selects the other-folder option, so a non-zero value there
// does not mean the same as 1.
TEST(MainWindowStartup, UnusualSettingsValues) {
    Harness s;
    s.settings("[Options]\nEOL=5\nKeepOriginalLayout=2\nDestinationFolderSameAsPDF=2\nDestinationFolderPath=/o/\n");
    auto w = s.window();
    const std::set<int> checked = CheckedOptions(*w);
    for (int id : {40614, 40615, 40616}) EXPECT_EQ(checked.count(id), 0u) << id;
    EXPECT_EQ(checked.count(40622), 1u);
    EXPECT_EQ(s.state.options.EOL, 5);
    EXPECT_EQ(s.state.options.KeepOriginalLayout, 2);
    EXPECT_TRUE(static_cast<QRadioButton*>(w->control(IDC_OPTOTHERDESTINATIONFOLDER))->isChecked());
    EXPECT_FALSE(static_cast<QRadioButton*>(w->control(IDC_OPTSAMEFOLDERASPDF))->isChecked());
    EXPECT_TRUE(w->control(IDC_TXTOTHERDESTINATIONFOLDER)->isEnabled());
    EXPECT_TRUE(w->control(IDC_IBTNSELECTDESTFOLDER)->isEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(w->control(IDC_TXTOTHERDESTINATIONFOLDER))->text(), QStringLiteral("/o/"));
}

TEST(MainWindowStartup, TooltipsOfTheSevenControls) {
    Harness s;
    auto w = s.window();
    const std::pair<int, const char*> tips[] = {
        {IDC_IBTNADDFILE, "Add a PDF to the list"},
        {IDC_IBTNREMOVEFILE, "Remove selected PDF from list"},
        {IDC_IBTNVIEWPDF, "View selected PDF"},
        {IDC_IBTNSELECTDESTFOLDER, "Select destination folder"},
        {IDC_IBTNCLEARTEXTFILESLIST, "Clear text files list"},
        {IDC_IBTNVIEWTEXTFILE, "View selected text file"},
        {IDC_CMDCANCEL, "Cancel the current operation"},
    };
    for (const auto& [id, tip] : tips) EXPECT_EQ(w->control(id)->toolTip(), QString::fromLatin1(tip)) << id;
    // With this attribute Qt shows tooltips even while the window is inactive.
    EXPECT_TRUE(w->testAttribute(Qt::WA_AlwaysShowToolTips));
}

TEST(MainWindowStartup, JobRoutinesRunInOrderAndOnlyWhenTheJobIsKept) {
    for (const char* keep : {"1", "0"}) {
        Harness s;
        s.settings(std::string("[Options]\nSaveCurrentJobOnExit=") + keep + "\n");
        std::vector<std::string> ran;
        // The callback runs before the start-up routines do; connecting after window() returns
        // would be too late to record NewConversion and LoadFileLists.
        auto w = s.window([&](frmMain& m) {
            m.dispatcher().connect(Routine::NewConversion, [&](int) { ran.push_back("NewConversion"); });
            m.dispatcher().connect(Routine::LoadFileLists, [&](int) { ran.push_back("LoadFileLists"); });
            m.dispatcher().connect(Routine::SaveFileLists, [&](int) { ran.push_back("SaveFileLists"); });
        });
        const bool kept = std::string(keep) == "1";
        // NewConversion runs in both cases and comes first, so the lists are loaded into a fresh
        // job. Only LoadFileLists depends on the stored setting.
        const std::vector<std::string> started = kept ? std::vector<std::string>{"NewConversion", "LoadFileLists"}
                                                      : std::vector<std::string>{"NewConversion"};
        EXPECT_EQ(ran, started);
        // Forgets the start-up calls, so that the next comparison sees only what the exit command
        // runs.
        ran.clear();
        w->dispatch(IDM_EXIT);
        const std::vector<std::string> ended =
            kept ? std::vector<std::string>{"SaveFileLists"} : std::vector<std::string>{};
        EXPECT_EQ(ran, ended);
    }
}

// A null component aborts start-up before the settings are read. Closing must then not write,
// because the options in memory are not the user's and would replace the stored values.
TEST(MainWindowStartup, MissingComponentEndsWithoutReadingOrWriting) {
    Harness s;
    const std::string original = "[Options]\nEOL=2\nIncludeSubFolders=0\n";
    s.settings(original);
    {
        bool loaded = false;
        auto w = s.window(
            [&](frmMain& m) { m.dispatcher().connect(Routine::LoadFileLists, [&](int) { loaded = true; }); }, nullptr);
        EXPECT_TRUE(w->startupAborted());
        EXPECT_EQ(w->component(), nullptr);
        EXPECT_FALSE(loaded);
        // The file holds EOL=2, so a 0 here can only mean that its value never reached the
        // options.
        EXPECT_EQ(s.state.options.EOL, 0);  // the file was not read
        w->close();
    }
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(s.prompts.messages[0].text, "PAGEMILL.DLL is not properly installed or registered on your computer.");
    EXPECT_EQ(s.prompts.messages[0].caption, "Verbatik");
    EXPECT_EQ(s.prompts.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(ReadFile(s.state.settingsFile), original);
}

// ---- geometry ----

struct Figures {
    // groups, lists, box and progress are widths; buttons and cancel are x positions. In the
    // expectations below each is the outer width less a fixed amount: 22, 76, 204, 51, 94 and 8 in
    // the order groups, lists, box, buttons, cancel, progress. For an outer width of 600 that
    // gives 578, 524, 396, 549, 506 and 592.
    int groups, lists, box, buttons, cancel, progress;
};

// Checks every control that follows the window's width: the three group boxes and two lists share
// one width each, and the six small buttons share one x position. Cases that change the width call
// this after each step, so a control left out of the resize rule shows up by its id or its
// expression.
void ExpectFigures(frmMain& w, Figures f) {
    EXPECT_EQ(w.control(IDC_GRPPDFDOCUMENTS)->width(), f.groups);
    EXPECT_EQ(w.control(IDC_GRPDESTINATIONFOLDER)->width(), f.groups);
    EXPECT_EQ(w.control(IDC_GRPTEXTFILES)->width(), f.groups);
    EXPECT_EQ(w.control(IDC_LSTPDFDOCUMENTS)->width(), f.lists);
    EXPECT_EQ(w.control(IDC_LSTTEXTFILES)->width(), f.lists);
    EXPECT_EQ(w.control(IDC_TXTOTHERDESTINATIONFOLDER)->width(), f.box);
    for (int id : {IDC_IBTNADDFILE, IDC_IBTNREMOVEFILE, IDC_IBTNVIEWPDF, IDC_IBTNSELECTDESTFOLDER,
                   IDC_IBTNCLEARTEXTFILESLIST, IDC_IBTNVIEWTEXTFILE})
        EXPECT_EQ(w.control(id)->x(), f.buttons) << id;
    EXPECT_EQ(w.control(IDC_CMDCANCEL)->x(), f.cancel);
    EXPECT_EQ(w.control(IDC_PROGRESSBAR)->width(), f.progress);
}

TEST(MainWindowGeometry, ControlsSitBelowTheToolbarAsCreated) {
    Harness s;
    auto w = s.window();
    // Control positions depend on the toolbar's real height, which varies with style and font, so
    // the table adds d to each y instead of fixing the sum.
    const int d = w->toolbarHeight();
    EXPECT_GT(d, 0);
    EXPECT_EQ(w->toolbar()->geometry().topLeft(), QPoint(0, 0));
    // Each rectangle is x, y, width and height at the default outer width of 473. The component's
    // host sits at x -20000, far outside the window, and is hidden as well. A control added to the
    // window needs its row here and, if it takes focus, its place in the tab order below.
    const std::tuple<int, QRect> table[] = {
        {IDC_GRPPDFDOCUMENTS, {5, d, 451, 117}},
        {IDC_LSTPDFDOCUMENTS, {16, d + 17, 397, 88}},
        {IDC_IBTNADDFILE, {422, d + 17, 24, 24}},
        {IDC_IBTNREMOVEFILE, {422, d + 42, 24, 24}},
        {IDC_IBTNVIEWPDF, {422, d + 81, 24, 24}},
        {IDC_GRPDESTINATIONFOLDER, {5, d + 119, 451, 72}},
        {IDC_OPTOTHERDESTINATIONFOLDER, {16, d + 163, 128, 16}},
        {IDC_OPTSAMEFOLDERASPDF, {16, d + 137, 328, 16}},
        {IDC_TXTOTHERDESTINATIONFOLDER, {144, d + 159, 269, 24}},
        {IDC_GRPTEXTFILES, {5, d + 192, 451, 117}},
        {IDC_CMDCANCEL, {379, d + 314, 80, 24}},
        {IDC_LSTTEXTFILES, {16, d + 210, 397, 88}},
        {IDC_IBTNCLEARTEXTFILESLIST, {422, d + 210, 24, 24}},
        {IDC_IBTNVIEWTEXTFILE, {422, d + 242, 24, 24}},
        {IDC_PAGEMILLHOST, {-20000, d + 221, 64, 48}},
        {IDC_PROGRESSBAR, {0, d + 343, 465, 16}},
        {IDC_IBTNSELECTDESTFOLDER, {422, d + 159, 24, 24}},
    };
    for (const auto& [id, rect] : table) EXPECT_EQ(w->control(id)->geometry(), rect) << id;
    EXPECT_FALSE(w->control(IDC_PAGEMILLHOST)->isVisibleTo(w.get()));
}

TEST(MainWindowGeometry, TabOrderIsCreationOrder) {
    Harness s;
    auto w = s.window();
    w->show();
    // The order is not the visual one: the other-folder option precedes the same-folder option,
    // although it is drawn below it, and the folder chooser button comes last.
    const int expected[] = {IDC_LSTPDFDOCUMENTS,
                            IDC_IBTNADDFILE,
                            IDC_IBTNREMOVEFILE,
                            IDC_IBTNVIEWPDF,
                            IDC_OPTOTHERDESTINATIONFOLDER,
                            IDC_OPTSAMEFOLDERASPDF,
                            IDC_TXTOTHERDESTINATIONFOLDER,
                            IDC_CMDCANCEL,
                            IDC_LSTTEXTFILES,
                            IDC_IBTNCLEARTEXTFILESLIST,
                            IDC_IBTNVIEWTEXTFILE,
                            IDC_IBTNSELECTDESTFOLDER};
    // Enable everything that takes focus, so the chain is walked completely.
    for (int id : {IDC_CMDCANCEL, IDC_TXTOTHERDESTINATIONFOLDER, IDC_IBTNSELECTDESTFOLDER})
        w->setControlEnabled(id, true);
    // The first list is the starting point and is already counted in walked, so eleven more steps
    // give the twelve expected ids.
    QWidget* at = w->control(IDC_LSTPDFDOCUMENTS);
    std::vector<int> walked{IDC_LSTPDFDOCUMENTS};
    for (int i = 0; i < 11; ++i) {
        // Steps over widgets that tabbing would not reach or that carry no controlId, such as
        // inner helper widgets. The focus chain is a ring and the starting list itself meets the
        // conditions, so the inner loop ends even if nothing else does.
        do at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled() || !at->isVisibleTo(w.get()) ||
               !at->property("controlId").isValid());
        walked.push_back(at->property("controlId").toInt());
    }
    EXPECT_EQ(walked, std::vector<int>(std::begin(expected), std::end(expected)));
}

TEST(MainWindowGeometry, StoredSizesAreClampedAndApplied) {
    struct Case {
        const char* width;
        const char* height;
        Figures figures;
        int outerWidth;
    };
    // A stored width of 100 is raised to the minimum of 256, while 600 is used as it is. The
    // stored height has no effect: 900, 20 and 486 all give 486.
    const Case cases[] = {
        {"600", "900", {578, 524, 396, 549, 506, 592}, 600},
        {"100", "20", {234, 180, 52, 205, 162, 248}, 256},
        {"473", "486", {451, 397, 269, 422, 379, 465}, 473},
    };
    for (const Case& c : cases) {
        Harness s;
        s.settings(std::string("[Preferences]\nWindowWidth=") + c.width + "\nWindowHeight=" + c.height + "\n");
        auto w = s.window();
        EXPECT_EQ(w->outerSize(), (WindowSize{c.outerWidth, 486})) << c.width;
        ExpectFigures(*w, c.figures);
        // Size and figures are checked before and after show(), because showing delivers resize
        // events that could move the controls a second time.
        w->show();
        EXPECT_EQ(w->outerSize(), (WindowSize{c.outerWidth, 486})) << c.width;
        ExpectFigures(*w, c.figures);
    }
}

TEST(MainWindowGeometry, NarrowingTo256AndBackRestoresEveryWidth) {
    Harness s;
    auto w = s.window();
    w->show();
    // The accessor returns a const reference, but SetMainFormDimensions() must update the window's
    // own record. Passing a copy would leave previousSize() stale, and the check after the first
    // call would fail.
    PreviousSize& previous = const_cast<PreviousSize&>(w->previousSize());
    SetMainFormDimensions(*w, previous, 256, 486);
    ExpectFigures(*w, {234, 180, 52, 205, 162, 248});
    EXPECT_EQ(w->previousSize().size, (WindowSize{256, 486}));
    // Goes 256, 356, 256 and back to 473. The same outer width must give the same figures
    // whichever path led there, so no rounding or clamping error may build up from one resize to
    // the next.
    SetMainFormDimensions(*w, previous, 356, 486);
    SetMainFormDimensions(*w, previous, 256, 486);
    ExpectFigures(*w, {234, 180, 52, 205, 162, 248});
    SetMainFormDimensions(*w, previous, 473, 486);
    ExpectFigures(*w, {451, 397, 269, 422, 379, 465});
}

TEST(MainWindowGeometry, UserResizeRunsTheRuleAndKeepsTheHeight) {
    Harness s;
    auto w = s.window();
    w->show();
    // The inner size leaves out the window's frame, so the test works with differences: 100 more
    // inside turns the outer width from 473 into 573, and 100 less than the start into 373.
    const QSize inner = w->size();
    w->resize(inner.width() + 100, inner.height() + 150);
    // The request was 150 pixels taller, yet the outer height stays at 486: only the width can be
    // changed by the user.
    EXPECT_EQ(w->outerSize().height, 486);
    EXPECT_EQ(w->outerSize().width, 573);
    ExpectFigures(*w, {551, 497, 369, 522, 479, 565});
    w->resize(inner.width() - 100, inner.height());
    ExpectFigures(*w, {351, 297, 169, 322, 279, 365});
    // Far below the minimum, so both dimensions come from the clamp and not from the request.
    w->resize(10, 10);
    EXPECT_EQ(w->outerSize(), (WindowSize{256, 486}));
}

TEST(MainWindowGeometry, ExitWritesTheSizeLastRecorded) {
    Harness s;
    auto w = s.window();
    w->show();
    PreviousSize& previous = const_cast<PreviousSize&>(w->previousSize());
    SetMainFormDimensions(*w, previous, 520, 486);
    w->dispatch(IDC_TLB_EXIT);
    EXPECT_FALSE(w->isVisible());
    // The fallback "?" tells a key that was never written from one written with a wrong value.
    EXPECT_EQ(GetProfileText(s.state.settingsFile, "Preferences", "WindowWidth", "?"), "520");
    EXPECT_EQ(GetProfileText(s.state.settingsFile, "Preferences", "WindowHeight", "?"), "486");
}

// ---- commands ----

TEST(MainWindowToolbar, ButtonsTextsTooltipsAndImages) {
    Harness s;
    auto w = s.window();
    QToolBar* bar = GetToolbarHandle(w.get(), IDC_FRMMAIN_TOOLBAR, *w);
    ASSERT_EQ(bar, w->toolbar());
    // An id that belongs to no toolbar gives a null handle, not the window's only bar.
    EXPECT_EQ(GetToolbarHandle(w.get(), 12345, *w), nullptr);
    QStringList seen;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
            seen << QStringLiteral("-");
            continue;
        }
        // The two texts go into one arg() call, which fills both places in a single pass, so a
        // percent sign in the first text could not be taken for a place marker.
        seen << QStringLiteral("%1:%2:%3").arg(a->property("commandId").toInt()).arg(a->text(), a->toolTip());
        const QIcon icon = a->icon();
        // Each icon must carry its own disabled and hot picture. An icon with a single pixmap
        // could give the same image for the active mode, and the comparison would fail.
        const QImage normal = icon.pixmap(24, 24, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(24, 24, QIcon::Disabled).toImage();
        const QImage hot = icon.pixmap(24, 24, QIcon::Active).toImage();
        EXPECT_EQ(normal.size(), QSize(24, 24));
        EXPECT_NE(normal, disabled);
        EXPECT_NE(normal, hot);
    }
    EXPECT_EQ(seen.join(QLatin1Char('|')),
              QStringLiteral("11002:New Job:New Conversion Job|11003:Add PDF:Add PDF|11004:Add Folder:Add Folder|"
                             "11005:Convert:Convert PDF Documents to Text|-|11008:Help:Help|11009:Exit:Exit"));
    // The limit is inclusive: texts appear from a width of 1024 upwards.
    EXPECT_TRUE(ToolbarShowsTexts(1024));
    EXPECT_FALSE(ToolbarShowsTexts(1023));
}

TEST(MainWindowToolbar, DisableAndEnableOneButton) {
    Harness s;
    auto w = s.window();
    auto button = [&](int id) {
        for (QAction* a : w->toolbar()->actions())
            if (a->property("commandId").toInt() == id) return a;
        // The cast makes both return statements yield QAction*, which the deduced return type
        // needs. An id without a button gives null.
        return static_cast<QAction*>(nullptr);
    };
    DisableToolbarButton(w.get(), IDC_FRMMAIN_TOOLBAR, IDC_TLB_CONVERT, *w);
    EXPECT_FALSE(button(IDC_TLB_CONVERT)->isEnabled());
    EXPECT_TRUE(button(IDC_TLB_HELP)->isEnabled());
    EnableToolbarButton(w.get(), IDC_FRMMAIN_TOOLBAR, IDC_TLB_CONVERT, *w);
    EXPECT_TRUE(button(IDC_TLB_CONVERT)->isEnabled());
}

TEST(MainWindowCommands, AcceleratorsDispatchWhileIdleOnly) {
    Harness s;
    int converts = 0;
    int news = 0;
    frmMain* self = nullptr;
    auto w = s.window([&](frmMain& m) {
        self = &m;
        m.dispatcher().connect(Routine::ConvertPDFToText, [&](int) { ++converts; });
        m.dispatcher().connect(Routine::NewConversion, [&](int) { ++news; });
    });
    w->show();
    QWidget* list = w->control(IDC_LSTPDFDOCUMENTS);
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(converts, 1);
    // The folder box is disabled by default, yet Ctrl+N still reaches the window, so an
    // accelerator does not depend on the control that receives the key.
    QTest::keyClick(w->control(IDC_TXTOTHERDESTINATIONFOLDER), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(news, 2);  // one from start-up
    // Modifiers must match exactly: Ctrl+Shift+D is not Ctrl+D, and the count stays at 1.
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(converts, 1);

    // A long operation pumps events: the same key does nothing then.
    QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier));
    w->pumpEvents();
    EXPECT_EQ(converts, 1);
    // pumpEvents() must switch the accelerators back on when it returns, or they would stay dead
    // after the first long operation.
    EXPECT_TRUE(w->acceleratorsActive());
}

TEST(MainWindowCommands, AcceleratorsDoNothingWhileAModalDialogIsOpen) {
    Harness s;
    int converts = 0;
    auto w = s.window([&](frmMain& m) { m.dispatcher().connect(Routine::ConvertPDFToText, [&](int) { ++converts; }); });
    w->show();
    bool sawModal = false;
    // dispatch(IDM_ABOUT) does not return until the dialog closes, so this timer fires inside the
    // dialog's own event loop. It sends Ctrl+D to the main window's list first, while the dialog
    // is still open, and then presses Return to end the dialog and let the test go on.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        sawModal = modal != nullptr;
        QTest::keyClick(w->control(IDC_LSTPDFDOCUMENTS), Qt::Key_D, Qt::ControlModifier);
        if (modal) QTest::keyClick(modal, Qt::Key_Return);
    });
    w->dispatch(IDM_ABOUT);
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(converts, 0);
}

TEST(MainWindowCommands, CtrlQClosesAndWritesEveryKey) {
    Harness s;
    auto w = s.window();
    w->show();
    QTest::keyClick(w->control(IDC_LSTPDFDOCUMENTS), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w->isVisible());
    const std::string text = ReadFile(s.state.settingsFile);
    // The written line has a space between the equals sign and the number. The search includes it,
    // so a change in how numbers are written to the file is noticed here.
    EXPECT_NE(text.find("DestinationFolderSameAsPDF= 1"), std::string::npos) << text;
}

TEST(MainWindowCommands, EnterActsAsCancelWhileWorkRuns) {
    Harness s;
    auto w = s.window();
    w->show();
    QWidget* list = w->control(IDC_LSTPDFDOCUMENTS);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(s.state.flags.CancelConversion, 0);  // Cancel is disabled while idle
    // Puts the controls into their working state, which enables Cancel. The Return key takes
    // effect only through that button, so the same key that did nothing before now sets both
    // cancel flags.
    SetControlsPreConversion(*w);
    QTest::keyClick(list, Qt::Key_Return);
    // One click raises both flags, so Cancel need not know whether a conversion or a folder scan
    // is the work in flight.
    EXPECT_EQ(s.state.flags.CancelConversion, 1);
    EXPECT_EQ(s.state.flags.CancelFolderScan, 1);
}

// The click is taken at once: the button greys while the work in flight stops.
TEST(MainWindowCommands, CancelGreysAsSoonAsItIsClicked) {
    Harness s;
    auto w = s.window();
    w->show();
    SetControlsPreConversion(*w);
    QWidget* cancel = w->control(IDC_CMDCANCEL);
    ASSERT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(s.state.flags.CancelConversion, 1);
    EXPECT_FALSE(cancel->isEnabled());
}

TEST(MainWindowCommands, OptionItemsSwitchTheirOptions) {
    Harness s;
    // Starts from 2 to show that the switch is not a plain negation: the first trigger turns 2
    // into 1, and only the second turns 1 into 0.
    s.settings("[Options]\nIncludeSubFolders=2\n");
    auto w = s.window();
    QAction* include = w->menuAction(IDM_INCLUDESUBFOLDERS);
    include->trigger();
    EXPECT_EQ(s.state.options.IncludeSubFolders, 1);
    EXPECT_TRUE(include->isChecked());
    include->trigger();
    EXPECT_EQ(s.state.options.IncludeSubFolders, 0);
    EXPECT_FALSE(include->isChecked());
    QAction* unix = w->menuAction(IDM_EOL_UNIX);
    // Triggered twice, because a line-ending item is a choice among three and not a switch:
    // choosing the current one again must leave it checked and EOL at 1.
    unix->trigger();
    unix->trigger();
    EXPECT_EQ(s.state.options.EOL, 1);
    EXPECT_TRUE(unix->isChecked());
    EXPECT_FALSE(w->menuAction(IDM_EOL_DOS)->isChecked());
}

// The right button selects the row under the pointer before the menu opens, so
// the command acts on that row; below the rows the menu opens with nothing selected.
TEST(MainWindowCommands, ContextMenuOnlyOverANonEmptyListOnTheRowUnderThePointer) {
    Harness s;
    std::vector<int> views;
    std::vector<int> selectedWhenRun;
    auto w = s.window([&](frmMain& m) {
        m.dispatcher().connect(Routine::ViewSelectedTextFile, [&](int id) {
            views.push_back(id);
            selectedWhenRun.push_back(m.selectedListItem(JobList::TextFiles));
        });
    });
    w->show();
    auto* list = static_cast<QListWidget*>(w->control(IDC_LSTTEXTFILES));

    bool popped = false;
    QTimer::singleShot(0, [&] { popped = QApplication::activePopupWidget() != nullptr; });
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(10, 5));
    // No menu opens over an empty list, so no nested event loop runs the timer. It has to run
    // here, both to give popped its value and because it refers to local variables.
    QCoreApplication::processEvents();
    EXPECT_FALSE(popped);

    for (const char* path : {"/out/a.txt", "/out/b.txt", "/out/c.txt"}) w->appendListItem(JobList::TextFiles, path);
    // Appended entries are flushed before the rows are measured and clicked, so that the widget
    // really holds them.
    w->flushLists();
    QString shown;
    // Runs while the menu is open and blocks the click that opened it. It records the items and
    // the default entry in shown, then chooses the first item with Return, which closes the menu
    // and dispatches its command. Without a popup it returns early, and the lists emptied for each
    // case stay empty.
    auto chooseFirstItem = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        shown.clear();
        for (QAction* a : menu->actions()) shown += a->isSeparator() ? QStringLiteral("-|") : a->text() + "|";
        if (menu->defaultAction()) shown += QStringLiteral("default=") + menu->defaultAction()->text();
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    };
    const struct {
        int selectedBefore;
        int clickedRow;  // -1: the empty space below the rows
        int selectedAfter;
    } cases[] = {{0, 2, 2}, {2, 1, 1}, {-1, 0, 0}, {1, -1, -1}};
    // Case {0, 2, 2} starts with row 0 selected and right-clicks row 2; the routine must already
    // see row 2 when it runs, and the selection stays there afterwards. Case {1, -1, -1} clicks
    // the empty space, which drops the selection of row 1, yet the command is still dispatched and
    // sees -1.
    for (const auto& c : cases) {
        views.clear();
        selectedWhenRun.clear();
        list->clearSelection();
        if (c.selectedBefore >= 0) list->setCurrentRow(c.selectedBefore);
        // Three pixels above the viewport's lower edge lies below the three short rows, so no item
        // is under the pointer there.
        const QPoint at = c.clickedRow >= 0 ? list->visualItemRect(list->item(c.clickedRow)).center()
                                            : QPoint(10, list->viewport()->height() - 3);
        QTimer::singleShot(0, chooseFirstItem);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(shown, QStringLiteral("&View Selected Text File|&Clear Text Files List|-|&File Properties|"
                                        "default=&View Selected Text File"));
        EXPECT_EQ(views, std::vector<int>{IDM_CTX_VIEWSELECTEDTEXT}) << c.clickedRow;
        EXPECT_EQ(selectedWhenRun, std::vector<int>{c.selectedAfter}) << c.clickedRow;
        EXPECT_EQ(w->selectedListItem(JobList::TextFiles), c.selectedAfter) << c.clickedRow;
    }
}

TEST(MainWindowCommands, PdfContextMenuItems) {
    Harness s;
    auto w = s.window();
    QStringList items;
    // The separator carries a command id of its own, 1528, so it is listed with its number like
    // the other entries.
    for (QAction* a : w->pdfContextMenu()->actions())
        items << QStringLiteral("%1:%2").arg(a->property("commandId").toInt()).arg(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items.join(QLatin1Char('|')),
              QStringLiteral("1525:&Convert Selected PDF|1526:&Remove Selected PDF|1527:&View Selected PDF|1528:-|"
                             "1529:&File Properties"));
    EXPECT_EQ(w->pdfContextMenu()->defaultAction()->text(), QStringLiteral("&View Selected PDF"));
    // Rebuilding replaces the menu object, so a pointer fetched earlier must not be used after
    // BuildContextMenus(); ask pdfContextMenu() again.
    QMenu* before = w->pdfContextMenu();
    w->BuildContextMenus();
    EXPECT_NE(w->pdfContextMenu(), before);
}

// ---- closing, drops, destination ----

TEST(MainWindowClosing, RefusedWhileWorkRuns) {
    struct Case {
        int converting, scanning;
        const char* text;
    };
    // When both flags are set, the conversion's message wins and only one box appears.
    const Case cases[] = {
        {1, 0, "Can't close application window while Convert is in progress"},
        {0, 1, "Can't close application window while Add Folder is in progress"},
        {1, 1, "Can't close application window while Convert is in progress"},
    };
    for (const Case& c : cases) {
        Harness s;
        auto w = s.window();
        w->show();
        s.state.flags.ConversionInProgress = c.converting;
        s.state.flags.FolderScanInProgress = c.scanning;
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(s.prompts.messages.size(), 1u);
        EXPECT_EQ(s.prompts.messages[0].text, c.text);
        EXPECT_EQ(s.prompts.messages[0].caption, "Shutdown Prevented");
        EXPECT_EQ(s.prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_FALSE(vbk::test::FileExists(s.state.settingsFile));
        // With the flags cleared the same window closes normally. The settings file appears only
        // now, which shows that the refused attempt left no trace on disk.
        s.state.flags = RunFlags{};
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(vbk::test::FileExists(s.state.settingsFile));
    }
}

// Builds the data a file manager would offer for local paths. The caller must keep the result
// alive while it is being dropped, because Qt's drag and drop events only point to it and do not
// own it.
std::unique_ptr<QMimeData> Urls(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

TEST(MainWindowDrops, IgnoredWhileConvertingHandedOnOtherwise) {
    Harness s;
    std::vector<std::vector<std::string>> drops;
    auto w = s.window();
    w->setDropRoutine([&](const std::vector<std::string>& items) { drops.push_back(items); });
    auto data = Urls({QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/folder")});
    s.state.flags.ConversionInProgress = 1;
    // A drop during a conversion is discarded and not queued: after the flag is cleared, only the
    // second drop arrives.
    w->HandleDrop(data.get());
    EXPECT_TRUE(drops.empty());
    s.state.flags.ConversionInProgress = 0;
    w->HandleDrop(data.get());
    ASSERT_EQ(drops.size(), 1u);
    // One drop gives one call with all its paths, in their order and with files and folders alike;
    // telling them apart is left to the routine.
    EXPECT_EQ(drops[0], (std::vector<std::string>{"/docs/a.pdf", "/docs/folder"}));
}

TEST(MainWindowDestination, OptionsAndFolderChooser) {
    Harness s;
    auto w = s.window();
    w->show();
    auto* other = static_cast<QRadioButton*>(w->control(IDC_OPTOTHERDESTINATIONFOLDER));
    auto* same = static_cast<QRadioButton*>(w->control(IDC_OPTSAMEFOLDERASPDF));
    auto* box = static_cast<QLineEdit*>(w->control(IDC_TXTOTHERDESTINATIONFOLDER));
    other->click();
    EXPECT_EQ(s.state.options.DestinationFolderSameAsPDF, 0);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(w->control(IDC_IBTNSELECTDESTFOLDER)->isEnabled());

    // The scripted answers are used in order: an empty answer stands for a cancelled chooser and
    // must leave the typed text alone, and the next one fills both the box and the option.
    s.prompts.folders.push_back(std::nullopt);
    s.prompts.folders.push_back(std::string("/chosen/folder"));
    box->setText(QStringLiteral("/typed"));
    static_cast<QPushButton*>(w->control(IDC_IBTNSELECTDESTFOLDER))->click();
    EXPECT_EQ(box->text(), QStringLiteral("/typed"));
    static_cast<QPushButton*>(w->control(IDC_IBTNSELECTDESTFOLDER))->click();
    EXPECT_EQ(box->text(), QStringLiteral("/chosen/folder"));
    EXPECT_EQ(s.state.options.DestinationFolderPath, "/chosen/folder");
    ASSERT_EQ(s.prompts.folderRequests.size(), 2u);
    // Requests are recorded as title, bar and starting folder. The first 26 characters are the
    // title and the bar, so the starting folder is left open for this first request.
    EXPECT_EQ(s.prompts.folderRequests[0].substr(0, 26), "Select Destination Folder|");
    // It starts where Add PDF last browsed.
    s.state.prefs.CurrentFolder = "/where/add/pdf/browsed";
    s.prompts.folders.push_back(std::nullopt);
    static_cast<QPushButton*>(w->control(IDC_IBTNSELECTDESTFOLDER))->click();
    ASSERT_EQ(s.prompts.folderRequests.size(), 3u);
    EXPECT_EQ(s.prompts.folderRequests[2], "Select Destination Folder|/where/add/pdf/browsed");

    same->click();
    EXPECT_EQ(s.state.options.DestinationFolderSameAsPDF, 1);
    EXPECT_FALSE(box->isEnabled());
    // Going back to the same-folder option only disables the box; the text stays visible for a
    // later change of mind.
    EXPECT_EQ(box->text(), QStringLiteral("/chosen/folder"));
    w->dispatch(IDM_EXIT);
    // The path is stored as empty while the same-folder option is selected, although the box still
    // shows /chosen/folder. The "?" fallback proves that the key itself was written.
    EXPECT_EQ(GetProfileText(s.state.settingsFile, "Options", "DestinationFolderPath", "?"), "");
}

// ---- control states on the real window ----

TEST(MainWindowStates, EachRoutineSwitchesItsColumn) {
    Harness s;
    auto w = s.window();
    // Returns whether the toolbar button with this command id is enabled; an id that no button
    // carries reads as disabled.
    auto tool = [&](int id) {
        for (QAction* a : w->toolbar()->actions())
            if (a->property("commandId").toInt() == id) return a->isEnabled();
        return false;
    };
    auto on = [&](int id) { return w->control(id)->isEnabled(); };
    auto menu = [&](int id) { return w->menuAction(id)->isEnabled(); };

    // A folder scan locks what could change the job, such as the File and Options menus and the
    // add, remove and clear buttons. Security, Help, the viewing buttons and the destination
    // options stay usable.
    SetControlsPreFolderEnum(*w);
    EXPECT_FALSE(menu(IDM_FILE));
    EXPECT_FALSE(menu(IDM_OPTIONS));
    EXPECT_TRUE(menu(IDM_SECURITY));
    EXPECT_TRUE(menu(IDM_HELP));
    for (int id : {11002, 11003, 11004, 11005, 11009}) EXPECT_FALSE(tool(id)) << id;
    EXPECT_TRUE(tool(11008));
    EXPECT_FALSE(on(IDC_IBTNADDFILE) || on(IDC_IBTNREMOVEFILE) || on(IDC_IBTNCLEARTEXTFILESLIST));
    EXPECT_TRUE(on(IDC_CMDCANCEL));
    EXPECT_TRUE(on(IDC_OPTSAMEFOLDERASPDF) && on(IDC_IBTNVIEWPDF) && on(IDC_IBTNVIEWTEXTFILE));
    SetControlsPostFolderEnum(*w);
    EXPECT_TRUE(menu(IDM_FILE) && menu(IDM_OPTIONS) && tool(11002) && tool(11009) && on(IDC_IBTNADDFILE));
    EXPECT_FALSE(on(IDC_CMDCANCEL));

    // A conversion locks more than a folder scan does: the Security menu and both destination
    // options are disabled as well, while Help and the PDF list stay available.
    SetControlsPreConversion(*w);
    EXPECT_FALSE(menu(IDM_SECURITY));
    EXPECT_TRUE(menu(IDM_HELP));
    EXPECT_FALSE(on(IDC_OPTSAMEFOLDERASPDF) || on(IDC_OPTOTHERDESTINATIONFOLDER));
    EXPECT_TRUE(on(IDC_CMDCANCEL) && tool(11008) && on(IDC_LSTPDFDOCUMENTS));
    // Gives the bar some progress first, so that the reset made by SetControlsPostConversion() can
    // be seen.
    static_cast<QProgressBar*>(w->control(IDC_PROGRESSBAR))->setValue(50);
    SetControlsPostConversion(*w);
    EXPECT_TRUE(menu(IDM_SECURITY) && on(IDC_OPTSAMEFOLDERASPDF) && on(IDC_OPTOTHERDESTINATIONFOLDER));
    EXPECT_FALSE(on(IDC_TXTOTHERDESTINATIONFOLDER));  // "Same Folder as PDF" is selected
    EXPECT_FALSE(on(IDC_CMDCANCEL));
    auto* bar = static_cast<QProgressBar*>(w->control(IDC_PROGRESSBAR));
    // Qt shows a progress bar as empty without a percentage when its value lies below the minimum,
    // which is also what reset() does.
    EXPECT_LT(bar->value(), bar->minimum());  // shows empty
    EXPECT_EQ(w->statusText(), "Conversion complete. Press the New Job button to clear lists.");
}

TEST(MainWindowJobParts, ListsCaptionsAndStatus) {
    Harness s;
    auto w = s.window();
    frmMain& view = *w;
    auto* list = static_cast<QListWidget*>(w->control(IDC_LSTPDFDOCUMENTS));
    view.appendListItem(JobList::Pdf, "/d/a.pdf");
    view.appendListItem(JobList::Pdf, "/d/b.pdf");
    view.flushLists();
    list->setCurrentRow(1);
    EXPECT_EQ(view.selectedListItem(JobList::Pdf), 1);
    view.removeListItem(JobList::Pdf, 0);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("/d/b.pdf"));
    // Entry b was selected at row 1 and moved to row 0 when a was removed. The selection does not
    // move along with it: after a removal nothing is selected, so code that needs a row must
    // select it again.
    EXPECT_EQ(view.selectedListItem(JobList::Pdf), -1);
    view.setListCaption(JobList::Pdf, "PDF Documents (1)");
    EXPECT_EQ(static_cast<QGroupBox*>(w->control(IDC_GRPPDFDOCUMENTS))->title(), QStringLiteral("PDF Documents (1)"));
    view.setStatusText("Scanning folder...");
    EXPECT_EQ(w->statusText(), "Scanning folder...");
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

// ShowErrorBox() is called on a worker with no owner window, as a background routine would do when
// it fails. The message must still reach the prompts with its caption, icon and the text that
// ErrorBoxText() builds.
TEST(ErrorBoxWidget, ShownFromAnotherThreadWithoutAnOwner) {
    vbk::test::ScriptedPrompts prompts;
    bool done = false;
    std::thread worker([&] {
        ShowErrorBox(prompts, nullptr, 53, "File not found", "Main - AddTextFileToList_ThreadFunc()");
        // Queued to the application object's thread, so done is written and read on one thread and
        // needs no lock. It runs only when that thread handles events, hence the loop that pumps
        // until done is set; joining the worker first would leave the queue unserved.
        QMetaObject::invokeMethod(qApp, [&] { done = true; });
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.owners[0], nullptr);
    EXPECT_EQ(prompts.messages[0].caption, "Verbatik - Error");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(prompts.messages[0].text, ErrorBoxText(53, "File not found", "Main - AddTextFileToList_ThreadFunc()"));
}

// Qt offers a drag to the nearest parent that accepts drops. The lists, their viewports and the
// central widget must therefore refuse, or they would take the files before the window's handler
// sees them. The viewport is checked separately because it is the widget under the pointer.
TEST(MainWindowDrops, ListsLeaveDropsToTheWindow) {
    test::Harness s;
    auto w = s.window();
    EXPECT_TRUE(w->acceptDrops());
    for (int id : {IDC_LSTPDFDOCUMENTS, IDC_LSTTEXTFILES}) {
        auto* list = static_cast<QListWidget*>(w->control(id));
        EXPECT_FALSE(list->acceptDrops()) << id;
        EXPECT_FALSE(list->viewport()->acceptDrops()) << id;
    }
    EXPECT_FALSE(w->centralWidget()->acceptDrops());
}

// A dropped file's name reaches the job as the bytes it has, valid UTF-8 or not.
TEST(MainWindowDrops, DroppedNamesKeepTheirBytes) {
    // The bytes E9 and FF are not valid UTF-8 here, and passing them through a QString would
    // replace them, so the name would no longer match the file on disk. %20 still becomes a plain
    // space.
    EXPECT_EQ(frmMain::LocalPathOf(QUrl::fromEncoded("file:///docs/caf%E9%20%FF.pdf")), "/docs/caf\xE9 \xFF.pdf");
    // The expected literal is split after \x9C because the following b and e are hexadecimal
    // digits and would be read as part of the escape.
    EXPECT_EQ(frmMain::LocalPathOf(QUrl::fromLocalFile(QStringLiteral("/docs/Überblick.pdf"))),
              "/docs/\xC3\x9C"
              "berblick.pdf");
}

// A drop on the destination box reaches the window's drop handling, as on any other control.
TEST(MainWindowDrops, TheDestinationBoxHandsDropsToTheWindow) {
    test::Harness s;
    auto w = s.window();
    w->show();
    std::vector<std::vector<std::string>> drops;
    w->setDropRoutine([&](const std::vector<std::string>& items) { drops.push_back(items); });
    auto* box = static_cast<QLineEdit*>(w->control(IDC_TXTOTHERDESTINATIONFOLDER));
    // The box is disabled by default, and a disabled widget would not handle the drop.
    box->setEnabled(true);
    box->setText(QStringLiteral("/out"));
    auto data = Urls({QStringLiteral("/docs/dropped.pdf")});
    // A line edit by itself accepts dropped text and inserts it. With text present beside the
    // address, the unchanged "/out" at the end proves that the box passed the drop on instead of
    // using it.
    data->setText(QStringLiteral("file:///docs/dropped.pdf"));  // file managers offer the address as text too
    const QPoint at = box->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // An enter event precedes the drop, as in a real drag, and must be accepted for the drop to
    // follow. sendEvent() works synchronously and takes no ownership, so events on the stack are
    // fine.
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], std::vector<std::string>{"/docs/dropped.pdf"});
    EXPECT_EQ(box->text(), QStringLiteral("/out"));
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

TEST(MainWindowMenus, OnlyFileHasAnAccessKey) {
    test::Harness s;
    auto w = s.window();
    w->show();
    // Access keys work as shortcuts of the active window, so the window is made active before any
    // Alt key is sent.
    QApplication::setActiveWindow(w.get());
    // Presses Alt with the key and returns the title of the menu that opened, or an empty string
    // if none did. The menu is closed again, so that the next call does not find the popup of the
    // last one.
    auto openedBy = [&](Qt::Key key) {
        QTest::keyClick(w->control(IDC_LSTPDFDOCUMENTS), key, Qt::AltModifier);
        QString title;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            title = menu->title();
            menu->close();
        }
        return title;
    };
    EXPECT_EQ(openedBy(Qt::Key_F), QStringLiteral("&File"));
    EXPECT_EQ(openedBy(Qt::Key_O), QString());  // "Options", "Security" and "Help" carry none
    EXPECT_EQ(openedBy(Qt::Key_H), QString());
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

TEST(MainWindowJobParts, WorkFromAnotherThreadRunsOnTheUserInterfaceThread) {
    test::Harness s;
    auto w = s.window();
    std::thread::id ranOn;
    auto* list = static_cast<QListWidget*>(w->control(IDC_LSTTEXTFILES));
    std::thread worker([&] {
        // The worker only queues the inner function, which runs later on the user interface
        // thread. It refers to locals of the test, which live until the queue has been emptied
        // below.
        w->postToUiThread([&] {
            ranOn = std::this_thread::get_id();
            w->appendListItem(JobList::TextFiles, "/out/a.txt");
        });
    });
    worker.join();
    // Flushing before the queue is emptied shows that the count of 0 comes from work that has not
    // run yet, and not from an entry waiting to be flushed.
    w->flushLists();
    EXPECT_EQ(list->count(), 0);  // nothing happens until the queue is emptied
    w->processEvents();
    w->flushLists();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(list->count(), 1);
}

TEST(MainWindowJobParts, BusyCursorComesAndGoes) {
    test::Harness s;
    auto w = s.window();
    w->setWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    w->setWaitCursor(false);
    // Qt keeps override cursors on a stack. A null pointer here means that the one cursor set was
    // also taken off, so the busy pointer cannot remain after the work ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

// An error thrown inside start-up is reported in one message box and ends the remaining steps: the
// lists are not loaded and the tooltips are not set. The window still exists and startupAborted()
// stays false, unlike the case of a missing component. Number 53 is turned into "File not found"
// in the report.
TEST(MainWindowStartup, FailureInStartupCodeIsReportedAndSkipsTheRest) {
    test::Harness s;
    bool loaded = false;
    auto w = s.window([&](frmMain& m) {
        m.dispatcher().connect(Routine::NewConversion, [](int) { throw NumberedError(53); });
        m.dispatcher().connect(Routine::LoadFileLists, [&](int) { loaded = true; });
    });
    EXPECT_FALSE(w->startupAborted());
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    const std::string& text = s.prompts.messages[0].text;
    EXPECT_NE(text.find("Error Number:  53\r\nError Message: File not found\r\nLocation: Main - StartupCode()\r\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(w->control(IDC_IBTNADDFILE)->toolTip().isEmpty());
    EXPECT_FALSE(w->control(IDC_CMDCANCEL)->isEnabled());  // done before the failing step
}

TEST(MainWindowCommands, DoubleClicksViewTheEntry) {
    test::Harness s;
    std::vector<std::string> ran;
    auto w = s.window([&](frmMain& m) {
        m.dispatcher().connect(Routine::ViewSelectedPDFFile, [&](int) { ran.push_back("pdf"); });
        m.dispatcher().connect(Routine::ViewSelectedTextFile, [&](int) { ran.push_back("text"); });
    });
    w->show();
    w->appendListItem(JobList::Pdf, "/d/a.pdf");
    w->appendListItem(JobList::TextFiles, "/d/a.txt");
    w->flushLists();
    for (int id : {IDC_LSTPDFDOCUMENTS, IDC_LSTTEXTFILES}) {
        auto* list = static_cast<QListWidget*>(w->control(id));
        const QPoint at = list->visualItemRect(list->item(0)).center();
        // An item view accepts a double click only on the item it last saw pressed, so the press
        // has to come first.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Each list runs its own routine exactly once; the press alone must not open anything.
    EXPECT_EQ(ran, (std::vector<std::string>{"pdf", "text"}));
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

TEST(MainWindowToolbar, NarrowScreenShowsImagesOnly) {
    // The offscreen platform's screen is 800 pixels wide.
    ASSERT_LT(QGuiApplication::primaryScreen()->availableGeometry().width(), 1024);
    test::Harness s;
    auto w = s.window();
    EXPECT_EQ(w->toolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for (QAction* a : w->toolbar()->actions())
        if (!a->isSeparator()) {
            // Without texts the tooltip is the only name a button shows, so no button may lack
            // one.
            EXPECT_FALSE(a->toolTip().isEmpty());
        }
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

// Laid out for Tahoma: with the face the program loads, the option captions fit
// where the style draws them.
TEST(MainWindowFont, CaptionsFitTheirControlsInTheLayoutFace) {
    test::Harness s;
    auto w = s.window();
    w->show();
    for (int id : {IDC_OPTOTHERDESTINATIONFOLDER, IDC_OPTSAMEFOLDERASPDF}) {
        auto* option = static_cast<QRadioButton*>(w->control(id));
        // QFontInfo reports the face actually in use, not the one requested, so a silent
        // substitution by another font is caught before the widths are compared.
        EXPECT_EQ(QFontInfo(option->font()).family(), QStringLiteral("Tahoma"));
        QStyleOptionButton style;
        // initFrom() copies the widget's state, rectangle and font metrics but not its caption,
        // which is why the text is set separately. The style then returns the area left beside the
        // radio indicator, and the caption's width must not exceed it.
        style.initFrom(option);
        style.text = option->text();
        const QRect text = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
        EXPECT_LE(option->fontMetrics().horizontalAdvance(option->text()), text.width())
            << option->text().toStdString();
    }
}

}  // namespace
}  // namespace vbk::shell
