#include "shell/Application.h"

#include "core/ConversionCall.h"
#include "core/Options.h"
#include "core/Paths.h"
#include "core/Registry.h"
#include "jobs/ui/LayoutFont.h"
#include "shell/AppInfo.h"
#include "shell/JobWiring.h"
#include "shell/Prompts.h"
#include "shell/frmMain.h"

#include <QApplication>

namespace vbk::shell {

int RunVerbatik(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kAppInfo.title));
    QApplication::setOrganizationName(QString::fromLatin1(kAppInfo.companyName));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                            .arg(kAppInfo.major)
                                            .arg(kAppInfo.minor)
                                            .arg(kAppInfo.revision)
                                            .arg(kAppInfo.build));
    InstallErrorBox();
    LoadLayoutFont();

    AppState state;
    state.ProgramFolder = WithTrailingSeparator(ExecutableFolder());

    // The component lives exactly as long as the window.
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
    std::unique_ptr<frmMain> window = StartMainWindow(state, std::move(created.object));
    if (window->startupAborted()) return 0;
    window->show();
    QApplication::exec();
    return 0;
}

}  // namespace vbk::shell
