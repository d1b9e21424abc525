#include "shell/Application.h"

#include "core/ConversionCall.h"
#include "core/Options.h"
#include "core/Paths.h"
#include "core/Registry.h"
#include "shell/AppInfo.h"
#include "shell/Icons.h"
#include "shell/JobWiring.h"
#include "shell/LayoutFont.h"
#include "shell/Prompts.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <string>
#include <vector>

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
    // Every window, message boxes included, shows the program's own icon.
    QApplication::setWindowIcon(MainIcon());
    LoadLayoutFont();

    QtPrompts prompts;
    AppState state;
    state.ProgramFolder = WithTrailingSeparator(ExecutableFolder());

    // The component lives exactly as long as the window.
    // Files and folders handed over by a file manager ("Open With"), as the
    // file system's bytes; QApplication has taken its own options out of argv.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId, &state.componentSink);
    std::unique_ptr<frmMain> window =
        StartMainWindow(state, prompts, std::move(created.object), ConnectJobRoutines, arguments);
    if (window->startupAborted()) return 0;
    window->show();
    QApplication::exec();
    return 0;
}

}  // namespace vbk::shell
