#include "shell/JobWiring.h"

#include "jobs/CurlDownloader.h"
#include "jobs/FileServices.h"
#include "jobs/Main.h"
#include "jobs/ui/DesktopServicesQt.h"
#include "shell/MainWindowView.h"
#include "shell/frmMain.h"

#include <memory>

namespace vbk::shell {
namespace {

// The job of one main window, made when the routines first run (from start()).
struct Jobs {
    explicit Jobs(frmMain& window)
        : desktop(&window),
          job(window.view(), desktop, window.state().options, window.state().prefs, window.state().flags) {
        // The very object the window keeps, so a close during a call cannot pull it away.
        job.setComponent(window.component());
        job.setDownloader(&downloader);
    }
    DesktopServicesQt desktop;
    CurlDownloader downloader;
    Main job;
};

}  // namespace

void ConnectJobRoutines(frmMain& window) {
    auto jobs = std::make_shared<std::unique_ptr<Jobs>>();
    auto job = [jobs, &window]() -> Main& {
        if (!*jobs) *jobs = std::make_unique<Jobs>(window);
        return (*jobs)->job;
    };
    auto connect = [&](Routine routine, void (Main::*member)()) {
        window.dispatcher().connect(routine, [job, member](int) { (job().*member)(); });
    };
    connect(Routine::NewConversion, &Main::NewConversion);
    connect(Routine::ProcessAddPDFSelection, &Main::ProcessAddPDFSelection);
    connect(Routine::ProcessFolderSelection, &Main::ProcessFolderSelection);
    connect(Routine::RemoveSelectedPDF, &Main::RemoveSelectedPDF);
    connect(Routine::ClearTextFilesList, &Main::ClearTextFilesList);
    connect(Routine::ViewSelectedPDFFile, &Main::ViewSelectedPDFFile);
    connect(Routine::ViewSelectedTextFile, &Main::ViewSelectedTextFile);
    connect(Routine::ShowSelectedPDFProperties, &Main::ShowSelectedPDFProperties);
    connect(Routine::ShowSelectedTextProperties, &Main::ShowSelectedTextProperties);
    connect(Routine::LoadFileLists, &Main::LoadFileLists);
    connect(Routine::SaveFileLists, &Main::SaveFileLists);
    connect(Routine::ConvertSelectedDocument, &Main::ConvertSelectedDocument);
    connect(Routine::ProcessWebPDFSelection, &Main::ProcessWebPDFSelection);
    connect(Routine::ShowPasswordSettings, &Main::ShowPasswordSettings);
    window.dispatcher().connect(Routine::ConvertPDFToText, [job](int) { job().ConvertPDFToText(); });
    window.dispatcher().connect(Routine::ShowHelpFile,
                                [job, &window](int) { job().ShowHelpFile(window.state().ProgramFolder); });
    window.dispatcher().connect(Routine::GotoWebPageUsingDefaultBrowser,
                                [job](int) { job().GotoWebPageUsingDefaultBrowser(ProductWebAddress()); });
    window.setDropRoutine([job](const std::vector<std::string>& items) { job().ProcessDroppedItems(items); });
}

std::unique_ptr<frmMain> StartMainWindow(AppState& state, std::unique_ptr<Dispatch> component,
                                         const std::function<void(frmMain&)>& connectRoutines) {
    auto window = std::make_unique<frmMain>(state, std::move(component));
    if (connectRoutines) connectRoutines(*window);
    window->start();
    return window;
}

}  // namespace vbk::shell
