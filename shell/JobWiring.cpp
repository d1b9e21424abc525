/*
 * Ties the window's commands to the routines that carry them out. ConnectJobRoutines only
 * registers closures; the job behind them is built when the first one runs, and all of them share
 * it. StartMainWindow sets the order: build the window, connect, start, then feed the command
 * line's items through the same routine that handles drops. Conversions get an extra wrapper that
 * clears and sets the failure marks around the run.
 */
#include "shell/JobWiring.h"

#include "core/ConversionCall.h"
#include "core/FolderScan.h"
#include "core/Registry.h"
#include "jobs/CurlDownloader.h"
#include "jobs/FileServices.h"
#include "jobs/Job.h"
#include "shell/CommandIds.h"
#include "shell/DesktopServicesQt.h"
#include "shell/FailureMarks.h"
#include "shell/frmMain.h"

#include <QListWidget>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace vbk::shell {
namespace {

// The job of one main window, made when the routines first run (from start()).
struct Jobs {
    // The members are built in the order they are declared, so desktop exists before job receives
    // it. They are destroyed in reverse, so job goes before the desktop and downloader it was
    // given.
    explicit Jobs(frmMain& window)
        : desktop(&window, window.prompts()),
          job(window, desktop, window.state().options, window.state().prefs, window.state().flags) {
        // The very object the window keeps, so a close during a call cannot pull it away.
        job.conversion.setComponent(window.component(), &window.state().componentSink);
        job.conversion.setDownloader(&downloader);
        // Without a maker the conversion has just the window's own component to work with.
        if (ServedByHosts()) job.conversion.setComponentMaker(MakeComponent);
    }
    // A component in a host of its own can have company: the run makes one
    // more for each further document in flight.
    static bool ServedByHosts() {
        try {
            const auto registration = ComponentRegistry::instance().find(kPageMillProgId);
            return registration && registration->kind == ComponentKind::Server;
        } catch (...) {
            return false;
        }
    }
    static std::unique_ptr<Dispatch> MakeComponent(CallSink& sink) {
        return ComponentRegistry::instance().create(kPageMillProgId, &sink).object;
    }
    DesktopServicesQt desktop;
    CurlDownloader downloader;
    Job job;
};

}  // namespace

void ConnectJobRoutines(frmMain& window) {
    // A shared slot that starts empty. Every closure below holds a copy of the pointer to it, so
    // they all see the same job once it is made, and it lives as long as the last closure. The
    // window is captured by reference and must outlive them.
    auto jobs = std::make_shared<std::unique_ptr<Jobs>>();
    auto job = [jobs, &window]() -> Job& {
        // If the construction throws, the slot stays empty and the next command tries again.
        if (!*jobs) *jobs = std::make_unique<Jobs>(window);
        return (*jobs)->job;
    };
    // Each routine is a member of one unit of the job.
    auto connect = [&](Routine routine, auto unit, auto member) {
        window.dispatcher().connect(routine, [job, unit, member](int) { ((job().*unit).*member)(); });
    };
    connect(Routine::NewConversion, &Job::lists, &JobLists::NewConversion);
    connect(Routine::RemoveSelectedPDF, &Job::lists, &JobLists::RemoveSelectedPDF);
    connect(Routine::ClearTextFilesList, &Job::lists, &JobLists::ClearTextFilesList);
    connect(Routine::LoadFileLists, &Job::lists, &JobLists::LoadFileLists);
    connect(Routine::SaveFileLists, &Job::lists, &JobLists::SaveFileLists);
    connect(Routine::ProcessAddPDFSelection, &Job::adding, &Adding::ProcessAddPDFSelection);
    connect(Routine::ProcessFolderSelection, &Job::adding, &Adding::ProcessFolderSelection);
    connect(Routine::ProcessWebPDFSelection, &Job::adding, &Adding::ProcessWebPDFSelection);
    connect(Routine::ViewSelectedPDFFile, &Job::desktop, &DesktopRoutines::ViewSelectedPDFFile);
    connect(Routine::ViewSelectedTextFile, &Job::desktop, &DesktopRoutines::ViewSelectedTextFile);
    connect(Routine::ShowSelectedPDFProperties, &Job::desktop, &DesktopRoutines::ShowSelectedPDFProperties);
    connect(Routine::ShowSelectedTextProperties, &Job::desktop, &DesktopRoutines::ShowSelectedTextProperties);
    // A run starts with the last run's marks gone and ends by marking what failed.
    auto marked = [job, &window](void (*run)(Conversion&)) {
        return [job, &window, run](int) {
            // The cast is unchecked, so this id must stay that of a QListWidget.
            auto* list = static_cast<QListWidget*>(window.control(IDC_LSTPDFDOCUMENTS));
            ClearFailureMarks(*list);
            run(job().conversion);
            // The outer run still holds the flag when a nested call returns, so flushing and
            // marking are left to the outer one.
            if (window.state().flags.ConversionInProgress != 0) return;  // a refused call inside a run
            // Comes before the marking, which compares the text of the rows.
            window.flushLists();
            MarkFailedDocuments(*list, FailedDocuments(job().conversion.LastRunErrors()));
        };
    };
    window.dispatcher().connect(Routine::ConvertSelectedDocument,
                                marked([](Conversion& c) { c.ConvertSelectedDocument(); }));
    connect(Routine::ShowPasswordSettings, &Job::conversion, &Conversion::ShowPasswordSettings);
    window.dispatcher().connect(Routine::ConvertPDFToText, marked([](Conversion& c) { c.ConvertPDFToText(); }));
    window.dispatcher().connect(Routine::ShowHelpFile,
                                [job, &window](int) { job().desktop.ShowHelpFile(window.state().ProgramFolder); });
    window.dispatcher().connect(Routine::GotoWebPageUsingDefaultBrowser,
                                [job](int) { job().desktop.GotoWebPageUsingDefaultBrowser(ProductWebAddress()); });
    window.setDropRoutine([job](const std::vector<std::string>& items) { job().adding.ProcessDroppedItems(items); });
}

// With /work as the working folder, the arguments a.pdf and docs/ give /work/docs, then
// /work/a.pdf. Arguments that cannot be resolved or do not exist are passed over silently.
std::vector<std::string> CommandLineDropItems(const std::vector<std::string>& arguments) {
    std::vector<std::string> items;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        std::error_code error;
        std::string path = std::filesystem::absolute(argument, error).lexically_normal().string();
        if (error) continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        struct stat info {};
        // stat follows symbolic links, so a link to a PDF file or to a folder is taken like its
        // target.
        if (::stat(path.c_str(), &info) != 0) continue;
        const bool pdfFile = S_ISREG(info.st_mode) && HasPdfExtension(path);
        // Inserting at the front is what reverses the order.
        if (pdfFile || S_ISDIR(info.st_mode)) items.insert(items.begin(), path);
    }
    return items;
}

std::unique_ptr<frmMain> StartMainWindow(AppState& state, Prompts& prompts, std::unique_ptr<Dispatch> component,
                                         const std::function<void(frmMain&)>& connectRoutines,
                                         const std::vector<std::string>& arguments) {
    auto window = std::make_unique<frmMain>(state, prompts, std::move(component));
    // Must precede start(), which already runs job routines, and it is also what installs the drop
    // routine used below.
    if (connectRoutines) connectRoutines(*window);
    window->start();
    // After an aborted start-up nothing is added, but the window is still returned, so the caller
    // has to check for that itself.
    if (!window->startupAborted() && !arguments.empty() && window->dropRoutine()) {
        const std::vector<std::string> items = CommandLineDropItems(arguments);
        if (!items.empty()) window->dropRoutine()(items);
    }
    return window;
}

}  // namespace vbk::shell
