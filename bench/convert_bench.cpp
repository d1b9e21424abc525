// Converts in the real main window (offscreen) with the real PAGEMILL and prints
// what bench/convert-bench.sh compares:
//   job <folder>  every PDF of folder added with Add Folder, then Convert: the
//                 time from the command to the final message, the CPU time of
//                 the user-interface thread and the frames painted meanwhile;
//   gap <folder>  the same, for a job of one long document: the longest gap
//                 between two ticks of a 5 ms timer while it converts, and how
//                 the progress bar moved.
// The options, destination included, come from the settings file under
// XDG_CONFIG_HOME, which vbkconsole reads too.
#include "core/ConversionCall.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "shell/AppState.h"
#include "shell/CommandIds.h"
#include "shell/JobWiring.h"
#include "shell/frmMain.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <time.h>

namespace {

using namespace vbk::shell;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU seconds of the calling thread, the window's user-interface thread here.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Counts the times the window was painted: each is one frame a user could see.
class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++frames;
        return QObject::eventFilter(watched, event);
    }
};

int Run(bool measureGaps, const std::string& folder) {
    // The folder chooser answers the benchmark's folder; the run's final message is noted when it arrives.
    vbk::test::ScriptedPrompts prompts;
    prompts.folder = folder;
    Clock::time_point finalMessageAt;
    std::string finalMessage;
    prompts.onMessage = [&](const MessageRequest& request) {
        finalMessageAt = Clock::now();
        finalMessage = request.text;
    };
    AppState state;
    state.settingsFile = vbk::SettingsFilePath();
    auto window = StartMainWindow(
        state, prompts, vbk::ComponentRegistry::instance().create(vbk::kPageMillProgId, &state.componentSink).object);
    if (window->startupAborted()) return 1;
    window->show();
    QCoreApplication::processEvents();
    window->dispatch(IDM_NEWCONVERSION);
    window->dispatch(IDM_ADDFOLDER);
    QCoreApplication::processEvents();
    const int documents = qobject_cast<QListWidget*>(window->control(IDC_LSTPDFDOCUMENTS))->count();

    // Ticks of a 5 ms timer: each is an event the window handled.
    std::vector<Clock::time_point> ticks;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    auto* bar = static_cast<QProgressBar*>(window->control(IDC_PROGRESSBAR));
    std::vector<std::pair<Clock::time_point, int>> moves;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { moves.emplace_back(Clock::now(), value); });
    if (measureGaps) ticker.start(5);

    FrameCounter frames;
    window->installEventFilter(&frames);
    const auto start = Clock::now();
    const double cpuBefore = ThreadCpuSeconds();
    window->dispatch(IDM_CONVERTALL);
    const double uiCpu = ThreadCpuSeconds() - cpuBefore;
    ticker.stop();
    const double run = Seconds(finalMessageAt - start);
    const int texts = qobject_cast<QListWidget*>(window->control(IDC_LSTTEXTFILES))->count();
    std::printf(
        "window: %d documents, %d text files, \"%s\", %.4f s from Convert to the final message"
        " (user-interface thread: %.3f CPU-s, %d frames)\n",
        documents, texts, finalMessage.c_str(), run, uiCpu, frames.frames);
    if (!measureGaps) return texts == documents ? 0 : 1;

    double longest = 0, longestAt = 0;
    ticks.insert(ticks.begin(), start);
    ticks.push_back(finalMessageAt);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (Seconds(ticks[i] - ticks[i - 1]) <= longest) continue;
        longest = Seconds(ticks[i] - ticks[i - 1]);
        longestAt = Seconds(ticks[i - 1] - start);
    }
    // Positions strictly inside the one document: the bar moved while it converted.
    int inside = 0;
    double firstInside = -1;
    for (const auto& [at, value] : moves) {
        if (value <= bar->minimum() || value >= bar->maximum()) continue;
        if (inside++ == 0) firstInside = Seconds(at - start);
    }
    std::printf("gap: %.1f ms longest between ticks (from %.2f s of %.2f s), %zu ticks\n", longest * 1000, longestAt,
                run, ticks.size() - 2);
    std::printf("progress: %d positions inside the document (range %d..%d), first after %.2f s\n", inside,
                bar->minimum(), bar->maximum(), firstInside);
    return texts == documents ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "job") != 0 && std::strcmp(argv[1], "gap") != 0)) {
        std::fprintf(stderr, "usage: %s job|gap <folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    return Run(std::strcmp(argv[1], "gap") == 0, argv[2]);
}
