// Scans a tree into the job of the real main window (offscreen), saves the job
// and reloads it in a second window, and prints the time of each step.
// Run with XDG_CONFIG_HOME pointing at a scratch folder: the job is saved there.
#include "core/ConversionCall.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "shell/AppState.h"
#include "shell/Commands.h"
#include "shell/JobWiring.h"
#include "shell/frmMain.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>

#include <chrono>
#include <cstdio>

namespace {

using namespace vbk::shell;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::unique_ptr<frmMain> Window(AppState& state, Prompts& prompts) {
    state.settingsFile = vbk::SettingsFilePath();
    auto window =
        StartMainWindow(state, prompts, vbk::ComponentRegistry::instance().create(vbk::kPageMillProgId).object);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tree>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The folder chooser answers the tree; a message is printed.
    vbk::test::ScriptedPrompts prompts;
    prompts.folder = argv[1];
    prompts.onMessage = [](const MessageRequest& request) {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
    };

    AppState first;
    auto window = Window(first, prompts);
    if (window->startupAborted()) return 1;
    first.options.IncludeSubFolders = 1;
    window->dispatcher().run(Routine::NewConversion);
    auto start = std::chrono::steady_clock::now();
    window->dispatch(40603);  // Add Folder
    const double scan = Seconds(start);
    const int found = qobject_cast<QListWidget*>(window->control(1004))->count();

    start = std::chrono::steady_clock::now();
    window->dispatcher().run(Routine::SaveFileLists);
    const double save = Seconds(start);
    window.reset();

    AppState second;
    auto next = Window(second, prompts);
    next->dispatcher().run(Routine::NewConversion);
    QCoreApplication::processEvents();
    auto* group = qobject_cast<QGroupBox*>(next->control(1013));
    const QString caption = QString("PDF Documents (%1)").arg(found);
    start = std::chrono::steady_clock::now();
    next->dispatcher().run(Routine::LoadFileLists);
    // Timed until the window shows the whole job: entries and caption reach
    // the widgets within a few hundredths of a second of the last addition.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (group->title() != caption && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double reload = Seconds(start);
    const int reloaded = qobject_cast<QListWidget*>(next->control(1004))->count();

    std::printf("scan: %d documents in %.3f s\n", found, scan);
    std::printf("save: %.3f s\n", save);
    std::printf("reload: %d entries in %.3f s\n", reloaded, reload);
    std::printf("caption: %s\n", qPrintable(group->title()));
    return reloaded == found ? 0 : 1;
}
