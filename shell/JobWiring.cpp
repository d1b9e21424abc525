#include "shell/JobWiring.h"

#include "jobs/FileServices.h"
#include "jobs/Main.h"
#include "jobs/ui/DesktopServicesQt.h"
#include "jobs/ui/WidgetMainView.h"
#include "shell/CommandIds.h"
#include "shell/ControlStates.h"
#include "shell/ErrorReport.h"
#include "shell/Prompts.h"
#include "shell/StatusBar.h"
#include "shell/frmMain.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QListWidget>
#include <memory>

namespace vbk::shell {
namespace {

// The jobs' view of frmMain: its lists through the throttled list view, the
// rest through the window's own routines.
class frmMainJobView : public WidgetMainView {
public:
    explicit frmMainJobView(frmMain& window) : WidgetMainView(WidgetsOf(window), HooksOf(window)), window_(window) {}

    void setStatusText(const std::string& text) override {
        // A scan sets the same text for every document it adds.
        if (window_.statusText() == text) return;
        flush();
        window_.setStatusText(text);
    }

    vbk::MessageAnswer showMessage(const std::string& text, const std::string& caption, vbk::MessageIcon icon,
                                   vbk::MessageButtons buttons) override {
        const bool yesNo = buttons != vbk::MessageButtons::Ok;
        const bool defaultNo = buttons == vbk::MessageButtons::YesNoDefaultNo;
        const auto answer =
            window_.showMessage(text, caption, icon, yesNo ? MessageButtons::YesNo : MessageButtons::Ok, defaultNo);
        if (!yesNo) return vbk::MessageAnswer::Ok;
        return answer == MessageAnswer::Yes ? vbk::MessageAnswer::Yes : vbk::MessageAnswer::No;
    }

    void reportError(int number, const std::string& message, const std::string& location) override {
        ReportError(static_cast<std::int16_t>(number), message, location);
    }

    std::string chooseFolder(const std::string& title, const std::string& initialFolder) override {
        return window_.chooseFolder(title, initialFolder).value_or("");
    }

    void processEvents() override { window_.pumpEvents(); }

private:
    static Widgets WidgetsOf(frmMain& window) {
        return {&window,
                qobject_cast<QListWidget*>(window.control(IDC_LSTPDFDOCUMENTS)),
                qobject_cast<QListWidget*>(window.control(IDC_LSTTEXTFILES)),
                qobject_cast<QGroupBox*>(window.control(IDC_GRPPDFDOCUMENTS)),
                qobject_cast<QGroupBox*>(window.control(IDC_GRPTEXTFILES)),
                nullptr,
                qobject_cast<QProgressBar*>(window.control(IDC_PROGRESSBAR)),
                qobject_cast<QAbstractButton*>(window.control(IDC_OPTOTHERDESTINATIONFOLDER)),
                qobject_cast<QLineEdit*>(window.control(IDC_TXTOTHERDESTINATIONFOLDER))};
    }
    static Hooks HooksOf(frmMain& window) {
        return {[&window] { shell::SetControlsPreFolderEnum(window); },
                [&window] { shell::SetControlsPostFolderEnum(window); },
                {},
                [&window] { shell::SetControlsPreConversion(window); },
                [&window] { shell::SetControlsPostConversion(window); },
                [&window](const std::string& path) {
                    return CompactPathToStatusBarPanel(window.statusBarControl(), 0, path);
                }};
    }

    frmMain& window_;
};

// The job of one main window, made when the window's controls exist.
struct Jobs {
    explicit Jobs(frmMain& window)
        : view(window),
          desktop(&window),
          job(view, desktop, window.state().options, window.state().prefs, window.state().flags) {}
    frmMainJobView view;
    DesktopServicesQt desktop;
    Main job;
};

}  // namespace

void ConnectJobRoutines(frmMain& window) {
    // The routines first run from StartupCode, after the controls are created.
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
    window.dispatcher().connect(Routine::ShowHelpFile,
                                [job, &window](int) { job().ShowHelpFile(window.state().ProgramFolder); });
    window.dispatcher().connect(Routine::GotoWebPageUsingDefaultBrowser,
                                [job](int) { job().GotoWebPageUsingDefaultBrowser(ProductWebAddress()); });
    window.setDropRoutine([job](const std::vector<std::string>& items) { job().ProcessDroppedItems(items); });
}

}  // namespace vbk::shell
