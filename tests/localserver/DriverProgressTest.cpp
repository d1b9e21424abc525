// The windowed program's conversion run against the real host: page reports
// move the progress bar within a document.
#include "core/DocumentRun.h"
#include "core/LocalServer.h"
#include "jobs/Job.h"
#include "tests/support/FakeView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vbk::test {
namespace {

using ::testing::ElementsAre;

class PositionsView : public FakeView {
public:
    void setProgressPosition(int position) override {
        FakeView::setProgressPosition(position);
        positions.push_back(position);
    }
    std::vector<int> positions;
};

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/driverprogress.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    return folder + "/";
}

TEST(DriverProgress, PageReportsMoveTheBarWithinEachDocumentsSpan) {
    const std::string folder = TempFolder();
    // The test component takes its document's behaviour from the file's words;
    // pages further apart than the host's report interval each get a report.
    std::ofstream(folder + "long.pdf") << "pages=4 pagems=250\n";
    std::ofstream(folder + "short.pdf") << "\n";
    CallSinkRelay sink;
    LocalServerProxy component({VBK_TEST_HOST, {"--library", VBK_TEST_COMPONENT, "--progid", "PAGEMILL.PAGEMILLCtrl"}},
                               LocalServerLimits{}, &sink);
    std::string detail;
    ASSERT_TRUE(component.start(detail)) << detail;

    PositionsView view;
    view.onPump = [&view] { view.runPosted(); };
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Job job(view, desktop, options, preferences, state);
    job.lists.NewConversion();
    job.conversion.setComponent(&component, &sink);
    job.lists.AddPDF(folder + "long.pdf");
    job.lists.AddPDF(folder + "short.pdf");
    job.conversion.ConvertPDFToText();

    ASSERT_EQ(view.progressLow, 0);
    ASSERT_EQ(view.progressHigh % 2, 0);
    const int span = view.progressHigh / 2;
    ASSERT_GE(span, 4);
    // A quarter per page report; the last one stops short of the document's end,
    // which only the finished document reaches.
    EXPECT_THAT(view.positions, ElementsAre(0, span / 4, span / 2, span * 3 / 4, span - 1, span, 2 * span));
    EXPECT_THAT(view.textFiles, ElementsAre(folder + "long.txt", folder + "short.txt"));
    EXPECT_EQ(view.messages.back().text, "Conversion Complete");
}

// Cancel clicked while one long document converts: the call in flight ends at
// once, the older text of that name stays whole, nothing is listed or recorded,
// and the run ends as a cancelled run.
TEST(DriverProgress, CancelStopsTheDocumentInFlight) {
    const std::string folder = TempFolder();
    std::ofstream(folder + "long.pdf") << "pages=1 pagems=30000\n";
    std::ofstream(folder + "long.txt") << "older text\n";
    CallSinkRelay sink;
    LocalServerProxy component({VBK_TEST_HOST, {"--library", VBK_TEST_COMPONENT, "--progid", "PAGEMILL.PAGEMILLCtrl"}},
                               LocalServerLimits{}, &sink);
    std::string detail;
    ASSERT_TRUE(component.start(detail)) << detail;
    const pid_t host = component.hostProcessId();

    PositionsView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Job job(view, desktop, options, preferences, state);
    std::chrono::steady_clock::time_point clicked;
    int pumps = 0;
    view.onPump = [&] {
        view.runPosted();
        if (++pumps == 20) {  // about half a second into the document
            state.CancelConversion = 1;
            clicked = std::chrono::steady_clock::now();
        }
    };
    job.lists.NewConversion();
    job.conversion.setComponent(&component, &sink);
    job.lists.AddPDF(folder + "long.pdf");
    job.conversion.ConvertPDFToText();
    const auto ended = std::chrono::steady_clock::now();

    ASSERT_GE(pumps, 20);
    EXPECT_LT(ended - clicked, std::chrono::seconds(1));
    EXPECT_NE(::kill(host, 0), 0);  // the host of that call is gone
    std::ifstream older(folder + "long.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older text\n");
    EXPECT_TRUE(view.textFiles.empty());
    EXPECT_TRUE(view.errorLists.empty());
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back().text, "Conversion Cancelled By User");
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// With documents in flight: Cancel while the first is in hand stops it, and the
// second, converted ahead and never taken, leaves no text: the older one is back.
TEST(DriverProgress, CancelLeavesNoTextOfADocumentConvertedAhead) {
    const std::string folder = TempFolder();
    std::ofstream(folder + "long.pdf") << "pages=1 pagems=30000\n";
    std::ofstream(folder + "quick.pdf") << "\n";
    std::ofstream(folder + "new.pdf") << "\n";
    std::ofstream(folder + "quick.txt") << "older text\n";
    const LocalServerCommand command{VBK_TEST_HOST,
                                     {"--library", VBK_TEST_COMPONENT, "--progid", "PAGEMILL.PAGEMILLCtrl"}};
    CallSinkRelay sink;
    LocalServerProxy component(command, LocalServerLimits{}, &sink);
    std::string detail;
    ASSERT_TRUE(component.start(detail)) << detail;

    PositionsView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Job job(view, desktop, options, preferences, state);
    std::chrono::steady_clock::time_point clicked;
    const auto start = std::chrono::steady_clock::now();
    view.onPump = [&] {
        view.runPosted();
        if (!state.CancelConversion && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) {
            state.CancelConversion = 1;
            clicked = std::chrono::steady_clock::now();
        }
    };
    job.lists.NewConversion();
    job.conversion.setComponent(&component, &sink);
    job.conversion.setComponentMaker([&](CallSink& s) -> std::unique_ptr<Dispatch> {
        auto more = std::make_unique<LocalServerProxy>(command, LocalServerLimits{}, &s);
        std::string why;
        return more->start(why) ? std::move(more) : nullptr;
    });
    for (const char* name : {"long.pdf", "quick.pdf", "new.pdf"}) job.lists.AddPDF(folder + name);
    job.conversion.ConvertPDFToText();
    const auto ended = std::chrono::steady_clock::now();

    if (DocumentsInFlight(3) < 2) GTEST_SKIP() << "one core: nothing is converted ahead";
    EXPECT_LT(ended - clicked, std::chrono::seconds(1));
    std::ifstream older(folder + "quick.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older text\n");
    std::ifstream none(folder + "new.txt");
    EXPECT_FALSE(none.is_open()) << "a text of a document the window does not list";
    EXPECT_TRUE(view.textFiles.empty());
    EXPECT_EQ(view.messages.back().text, "Conversion Cancelled By User");
    // Nothing hidden is left beside the texts either.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4);
}

}  // namespace
}  // namespace vbk::test
