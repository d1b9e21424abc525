// The job routines on the real main window, through the window port it implements.
#include "WidgetFixture.h"
#include "core/Util.h"

#include "jobs/Job.h"
#include "shell/CommandIds.h"
#include "shell/ControlStates.h"
#include "shell/ListToolTips.h"
#include "tests/support/FakeView.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Drives the real main window headlessly through a test harness and checks both what its widgets
// show and what its message and file prompts were asked. List tests send entries through the job's
// lists, then flush the window or run its event loop before reading the widgets. Threaded tests
// keep the user-interface thread handling events until the workers report back, and only then join
// them. The last test closes the window from inside a component call. PrintTo sits in Qt's own
// namespace because GoogleTest finds it by argument-dependent lookup when it prints a failed
// QString comparison.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vbk::shell {
namespace {

using test::Harness;

// Reads the widget itself, not the job's list, so entries still waiting in the window are not in
// the result. The cast is unchecked: id must name a list widget.
QStringList Items(frmMain& window, int id) {
    auto* list = static_cast<QListWidget*>(window.control(id));
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

QString Title(frmMain& window, int id) {
    return static_cast<QGroupBox*>(window.control(id))->title();
}

// Calls back each time the widget is painted.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget& widget, std::function<void()> painted) : painted_(std::move(painted)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> painted_;
};

// A job of the test's own on the window.
struct WindowJob {
    // Member order matters: w comes from s, and job is built on w, desktop and the state in s.
    // Destruction runs the other way, so the job goes before everything it was given.
    Harness s;
    std::unique_ptr<frmMain> w = s.window();
    vbk::test::FakeDesktop desktop;
    Job job{*w, desktop, s.state.options, s.state.prefs, s.state.flags};
};

TEST(MainWindowView, AJobShowsInTheWidgets) {
    WindowJob j;
    frmMain& w = *j.w;
    j.job.lists.NewConversion();
    for (const char* entry : {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}) j.job.lists.AddPDF(entry);
    j.job.lists.AddTextFileToList("/d/a.txt");
    EXPECT_EQ(w.statusText(), "Press the Convert button to begin conversion.");
    // Entries and captions can still be waiting in the window at this point; flushing brings the
    // widgets up to date before they are compared.
    w.flushLists();
    EXPECT_EQ(Items(w, IDC_LSTPDFDOCUMENTS), QStringList({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));
    EXPECT_EQ(Title(w, IDC_GRPPDFDOCUMENTS), "PDF Documents (3)");
    EXPECT_EQ(Title(w, IDC_GRPTEXTFILES), "Text Files (1)");

    static_cast<QListWidget*>(w.control(IDC_LSTPDFDOCUMENTS))->setCurrentRow(0);
    // Rows count from 0, and -1 means no selection, which is what the removal below leaves behind
    // instead of moving on to the next entry.
    EXPECT_EQ(w.selectedListItem(JobList::Pdf), 0);
    j.job.lists.RemoveSelectedPDF();
    EXPECT_EQ(Items(w, IDC_LSTPDFDOCUMENTS), QStringList({"/d/b.pdf", "/d/c.pdf"}));
    EXPECT_EQ(w.selectedListItem(JobList::Pdf), -1);
    EXPECT_EQ(Title(w, IDC_GRPPDFDOCUMENTS), "PDF Documents (2)");

    // Entries and captions still waiting reach the widgets by themselves.
    j.job.lists.AddPDF("/d/z.pdf");
    // No flush here, since the window's own delayed update is under test. The deadline turns an
    // update that never comes into a failed check, not an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Items(w, IDC_LSTPDFDOCUMENTS).size() < 3 && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Items(w, IDC_LSTPDFDOCUMENTS).last(), "/d/z.pdf");
    EXPECT_EQ(Title(w, IDC_GRPPDFDOCUMENTS), "PDF Documents (3)");
}

// A run shows a path and a bar position per document; the window shows the
// last of each when it next paints, and a status text set meanwhile wins.
TEST(MainWindowView, RunPathsAndPositionsShowTheLastOne) {
    WindowJob j;
    frmMain& w = *j.w;
    auto* bar = static_cast<QProgressBar*>(w.control(IDC_PROGRESSBAR));
    w.setStatusText("Converting");
    w.setProgressRange(0, 100);
    for (int i = 1; i <= 50; ++i) {
        w.showCompactedPath("/d/doc-" + std::to_string(i) + ".pdf");
        w.setProgressPosition(i);
    }
    w.flushLists();
    EXPECT_EQ(w.statusText(), "/d/doc-50.pdf");
    EXPECT_EQ(bar->value(), 50);

    // Waiting ones reach the widgets by themselves.
    w.showCompactedPath("/d/last.pdf");
    w.setProgressPosition(60);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bar->value() != 60 && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(w.statusText(), "/d/last.pdf");
    EXPECT_EQ(bar->value(), 60);

    // A text after a waiting path replaces it, even the text shown before the path.
    w.setStatusText("Converting");
    w.showCompactedPath("/d/never.pdf");
    w.setStatusText("Converting");
    w.flushLists();
    EXPECT_EQ(w.statusText(), "Converting");
    w.setProgressPosition(-1);
    w.flushLists();
    EXPECT_LT(bar->value(), bar->minimum());  // below the range: empty
}

// The end of a run shows the lists whole, its own status and an empty bar; the
// run's last path and position, about to be painted over, are never painted.
TEST(MainWindowView, TheEndOfARunPaintsItsOwnStatusAndAnEmptyBarOnly) {
    WindowJob j;
    frmMain& w = *j.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* bar = static_cast<QProgressBar*>(w.control(IDC_PROGRESSBAR));
    auto* status = w.findChild<QLabel*>(QStringLiteral("statusPanel0"));
    ASSERT_NE(status, nullptr);
    w.setStatusText("Converting");
    w.setProgressRange(0, 100);
    w.setProgressPosition(40);
    w.flushLists();
    QStringList painted;
    QList<int> positions;
    PaintWatch watch(*status, [&] { painted << status->text(); });
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { positions << value; });
    w.showCompactedPath("/d/last.pdf");
    w.setProgressPosition(100);
    w.appendListItem(JobList::TextFiles, "/d/last.txt");
    w.SetControlsPostConversion();
    EXPECT_EQ(Items(w, IDC_LSTTEXTFILES), QStringList({"/d/last.txt"}));
    EXPECT_EQ(w.statusText(), kConversionCompleteStatus);
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_FALSE(painted.contains(QStringLiteral("/d/last.pdf"))) << painted.join(", ").toStdString();
    EXPECT_FALSE(positions.contains(100));
}

// An entry cut at the list's edge shows its whole path as a tooltip, after its
// own (a failure's error); an entry that fits shows none, the lists stay as they are.
TEST(MainWindowView, CutEntriesShowTheirWholePathAsATooltip) {
    Harness s;
    auto w = s.window();
    w->show();
    const std::string longPath = "/home/ana/" + std::string(120, 'x') + "/arabic-book-ar.pdf";
    for (JobList which : {JobList::Pdf, JobList::TextFiles}) {
        w->appendListItem(which, longPath);
        w->appendListItem(which, "/d/a.pdf");
    }
    w->flushLists();
    for (int id : {IDC_LSTPDFDOCUMENTS, IDC_LSTTEXTFILES}) {
        auto* list = static_cast<QListWidget*>(w->control(id));
        EXPECT_EQ(list->item(0)->text(), QString::fromStdString(longPath));
        const auto tipOver = [&](int row) {
            return EntryToolTip(*list, list->visualItemRect(list->item(row)).center());
        };
        // The window answers the request over the entry with it.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QHelpEvent request(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &request);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QString::fromStdString(longPath));
        EXPECT_EQ(tipOver(0), QString::fromStdString(longPath)) << id;
        EXPECT_EQ(EntryToolTip(*list, QPoint(5, list->viewport()->height() - 3)), QString()) << "below the entries";
        EXPECT_EQ(tipOver(1), QString()) << id;
        list->item(0)->setToolTip("Conversion not completed.");
        list->item(1)->setToolTip("Conversion not completed.");
        EXPECT_EQ(tipOver(0), "Conversion not completed.\n" + QString::fromStdString(longPath)) << id;
        EXPECT_EQ(tipOver(1), "Conversion not completed.") << id;
    }
}

TEST(MainWindowView, WorkersReachTheListThroughTheEventLoop) {
    WindowJob j;
    // Atomic because four workers raise it while the main thread polls it.
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            JobLists::AddTextFileToList_ThreadFunc(&j.job.lists, "/out/same.txt");
            ++finished;
        });
    // Events are handled before the joins because the workers' calls reach the list through this
    // thread's event loop, which a join would stop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (finished < 4 && std::chrono::steady_clock::now() < until) j.w->processEvents();
    for (auto& worker : workers) worker.join();
    j.w->flushLists();
    // Four adds of the same path leave one entry, so duplicates are dropped even when they come
    // from different threads.
    EXPECT_EQ(Items(*j.w, IDC_LSTTEXTFILES), QStringList({"/out/same.txt"}));
}

TEST(MainWindowView, NameFiltersInQtForm) {
    // A label that already ends with its patterns is kept as it is, not given a second pair of
    // brackets.
    EXPECT_EQ(frmMain::NameFilters("PDF Documents (*.pdf)|*.pdf"), QStringList({"PDF Documents (*.pdf)"}));
    // Four parts make two label and pattern pairs; the semicolon in the first becomes a space.
    EXPECT_EQ(frmMain::NameFilters("Text|*.txt;*.text|All|*"), QStringList({"Text (*.txt *.text)", "All (*)"}));
}

TEST(MainWindowView, NoticesHaveNoOwnerQuestionsAreOwnedByTheWindow) {
    Harness s;
    auto w = s.window();
    const std::pair<MessageButtons, MessageAnswer> cases[] = {
        {MessageButtons::Ok, MessageAnswer::Ok},
        {MessageButtons::YesNo, MessageAnswer::No},
        {MessageButtons::YesNoDefaultNo, MessageAnswer::No},
    };
    for (const auto& [buttons, answer] : cases)
        EXPECT_EQ(w->showMessage("text", "caption", MessageIcon::Question, buttons), answer);
    // Stops the test before the indexing below if a prompt is missing. Owners follow the order of
    // cases: 0 is the notice, 1 and 2 the questions.
    ASSERT_EQ(s.prompts.owners.size(), 3u);
    EXPECT_EQ(s.prompts.owners[0], nullptr);
    EXPECT_EQ(s.prompts.owners[1], w.get());
    EXPECT_EQ(s.prompts.owners[2], w.get());
    EXPECT_EQ(s.prompts.messages[2].buttons, MessageButtons::YesNoDefaultNo);
}

// The open-file dialog is the prompts' too, so a test answers it without a display of its own.
TEST(MainWindowView, TheOpenFileDialogGoesThroughThePrompts) {
    Harness s;
    auto w = s.window();
    s.prompts.openAnswer = {"/docs/a.pdf", "/docs/b.pdf"};
    EXPECT_EQ(w->chooseOpenFiles("Add PDFs", "Text|*.txt;*.text|All|*", "pdf", "/docs"), s.prompts.openAnswer);
    ASSERT_EQ(s.prompts.openRequests.size(), 1u);
    const OpenFilesRequest& request = s.prompts.openRequests[0];
    EXPECT_EQ(request.title, "Add PDFs");
    EXPECT_EQ(request.startFolder, "/docs");
    EXPECT_EQ(request.nameFilters, (std::vector<std::string>{"Text (*.txt *.text)", "All (*)"}));
    EXPECT_EQ(request.defaultSuffix, "pdf");
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(s.prompts.owners.back(), w.get());
    s.prompts.openAnswer.clear();
    EXPECT_TRUE(w->chooseOpenFiles("Add PDFs", "All|*", "", "/docs").empty());
}

// A worker's error box is shown while the user-interface thread waits for that
// worker, handling events: neither waits for the other forever.
TEST(MainWindowView, AWorkersErrorBoxWhileTheWindowWaitsForIt) {
    Harness s;
    auto w = s.window();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Returns only once the box has been answered, so done also shows that the worker was not
        // left stuck in it.
        w->reportError(53, "File not found", "Main - AddTextFileToList_ThreadFunc()");
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until) w->processEvents();
    worker.join();
    EXPECT_TRUE(done);
    // The recorded prompts are read only after the join, when the worker can no longer be adding
    // to them.
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(s.prompts.owners[0], nullptr);
    EXPECT_EQ(s.prompts.messages[0].text, ErrorBoxText(53, "File not found", "Main - AddTextFileToList_ThreadFunc()"));
}

// Stands for the local server: a call that handles window events while it waits.
class WaitingComponent : public Dispatch {
public:
    // Both flags belong to the caller and must outlive the component, since the destructor still
    // writes to alive.
    WaitingComponent(bool& alive, bool& aliveAtReturn) : alive_(alive), aliveAtReturn_(aliveAtReturn) { alive_ = true; }
    ~WaitingComponent() override { alive_ = false; }
    AutomationValue get(const std::string&) override { return 1; }
    void put(const std::string&, const AutomationValue&) override {}
    AutomationValue call(const std::string&, const std::vector<AutomationValue>&) override {
        // Runs whatever is queued, here the window's close, while the call is still in progress.
        QCoreApplication::processEvents();
        // Sampled after the events, so it records whether the component was still there once the
        // close had been handled.
        aliveAtReturn_ = alive_;
        return 0;
    }

private:
    bool& alive_;
    bool& aliveAtReturn_;
};

TEST(MainWindowView, ACloseDuringAComponentCallWaitsForTheCallToReturn) {
    Harness s;
    bool alive = false, aliveAtReturn = false;
    auto w = s.window({}, std::make_unique<WaitingComponent>(alive, aliveAtReturn));
    w->show();
    // This pointer is used again after the component has been destroyed, so it has to lead to
    // something that outlives it.
    Dispatch* component = w->component();
    ASSERT_NE(component, nullptr);
    // A zero timer fires at the next handling of events, which is the one inside the call below.
    QTimer::singleShot(0, w.get(), [&] { w->close(); });
    EXPECT_EQ(component->call("CONVERT", {}).toNumber(), 0);
    EXPECT_FALSE(w->isVisible());  // the close was taken during the call
    EXPECT_TRUE(aliveAtReturn);
    EXPECT_FALSE(alive);  // and the component went when the call returned
    // A later call through the same pointer fails with an exception, as there is no component left
    // to take it.
    EXPECT_THROW(component->call("CONVERT", {}), AutomationError);
}

}  // namespace
}  // namespace vbk::shell
