/*
 * Opens files and addresses in other programs, shows file properties and displays the manual. A
 * target is turned into MIME or scheme types by TypesOf(), these into runnable applications, and
 * the first or the chosen one is started by Launch() as a detached process. File properties go
 * through the desktop's file manager over D-Bus or through a dialog of this program. A true result
 * means that something was started or shown, not that the user has finished with it.
 */
#include "shell/DesktopServicesQt.h"

#include "jobs/DesktopEntries.h"
#include "shell/ManualViewer.h"
#include "shell/Prompts.h"
#include "shell/TextConvert.h"
#include "shell/frmFileProperties.h"
#include "shell/frmOpenWith.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <thread>

// POSIX has the program declare this itself; Launch() hands it on, so a child gets our
// environment.
extern char** environ;

namespace vbk {
namespace {

const char kFileManagerService[] = "org.freedesktop.FileManager1";

QString SchemeOf(const QString& target) {
    static const QRegularExpression scheme("^([A-Za-z][A-Za-z0-9+.-]*)://");
    const auto match = scheme.match(target);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

}  // namespace

bool Launch(const std::vector<std::string>& command) {
    if (command.empty()) return false;
    // The pointers refer to the strings of command, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the program outlives us and never reaches the
    // terminal we were started from, not even through an inherited stream.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Looks the program up in PATH when its name has no slash, and returns an error number instead
    // of setting errno; child is meaningful only when the result is 0.
    const int failed = posix_spawnp(&child, argv[0], &streams, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    // Reaped when it ends, without making anybody wait for it.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

namespace {

// The applications for the types that can run here: one that needs a
// terminal only when there is a terminal emulator to run it in.
std::vector<DesktopApplication> RunnableApplicationsFor(const std::vector<std::string>& types,
                                                        const std::vector<std::string>& terminal) {
    std::vector<DesktopApplication> apps = ApplicationsFor(types);
    std::erase_if(apps, [&](const DesktopApplication& app) { return app.terminal && terminal.empty(); });
    return apps;
}

// Only the first application is tried; if it cannot be started the result is false and the rest
// are ignored.
bool LaunchFirst(const std::vector<std::string>& types, const std::string& target) {
    const std::vector<std::string> terminal = TerminalEmulator();
    const auto apps = RunnableApplicationsFor(types, terminal);
    return !apps.empty() && Launch(LaunchCommand(apps.front(), target, terminal));
}

// stat() follows links, so a dangling link counts as missing, while a folder counts as existing.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A file: address of the path's bytes, percent-encoded, so no name is lost.
QString FileAddress(const std::string& path) {
    // The slash is exempt from encoding so the path keeps its parts: "/a b#1" becomes
    // "/a%20b%231".
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    // With a null buffer getcwd() allocates the result, hence the free() below. If it fails, the
    // path is returned as it came.
    char* folder = ::getcwd(nullptr, 0);
    std::string absolute = folder ? std::string(folder) + "/" + path : path;
    std::free(folder);
    return absolute;
}

}  // namespace

std::vector<std::string> DesktopServicesQt::TypesOf(const std::string& target) {
    const QString text = ToQt(target);
    const QString scheme = SchemeOf(text);
    // An address has the one type of its scheme; a file address goes on to the MIME lookup.
    if (!scheme.isEmpty() && scheme != "file") return {"x-scheme-handler/" + FromQt(scheme)};
    const QMimeType type = MimeTypeOfFile(target);
    // The file's own type comes first, and its ancestors follow as more general fallbacks.
    std::vector<std::string> types{FromQt(type.name())};
    // Every type descends from octet-stream; a byte viewer is no default for a document.
    for (const QString& parent : type.allAncestors())
        if (parent != "application/octet-stream") types.push_back(FromQt(parent));
    return types;
}

bool DesktopServicesQt::openWithDefaultApplication(const std::string& target) {
    const bool isAddress = !SchemeOf(ToQt(target)).isEmpty();
    if (!isAddress && !FileExists(target)) return false;
    return LaunchFirst(TypesOf(target), target);
}

void DesktopServicesQt::chooseApplicationAndOpen(const std::string& path) {
    std::vector<std::string> terminal = TerminalEmulator();
    frmOpenWith chooser(owner_, ToQt(path), RunnableApplicationsFor(TypesOf(path), terminal), prompts_, terminal);
    if (chooser.exec() != QDialog::Accepted) return;
    if (!Launch(chooser.chosenCommand(path)))
        shell::ShowMessage(prompts_, owner_, "The program could not be started.", "Open With", MessageIcon::Warning);
}

bool DesktopServicesQt::showPropertiesInFileManager(const std::string& path) {
    if (!SchemeOf(ToQt(path)).isEmpty() || !FileExists(path)) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const auto* names = bus.interface();
    // Asked before the call, so that a desktop without this service is answered early; an
    // activatable one is started by the bus on demand.
    if (!names || !(names->isServiceRegistered(kFileManagerService).value() ||
                    names->activatableServiceNames().value().contains(kFileManagerService)))
        return false;
    auto call = QDBusMessage::createMethodCall(kFileManagerService, "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItemProperties");
    call << QStringList{FileAddress(AbsolutePath(path))} << QString();
    // Blocks the calling thread for up to 5000 ms; an error reply or a timeout gives false.
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool DesktopServicesQt::showManual(const std::string& path) {
    if (!FileExists(path)) return false;
    // A browser, not whatever shows text/plain: the manual is meant to be read as a page.
    if (LaunchFirst({"text/html", "application/xhtml+xml"}, path)) return true;
    // The callback captures this, so this object has to exist for as long as links can be followed
    // in the viewer.
    auto* viewer = new ManualViewer(owner_, AbsolutePath(path), [this](const std::string& address) {
        if (!openWithDefaultApplication(address))
            // Over the viewer whose link was followed, not behind it.
            shell::ShowMessage(prompts_, QApplication::activeWindow() ? QApplication::activeWindow() : owner_,
                               "Unable to navigate to the web page.  Make sure that you are connected to the Internet.",
                               "Verbatik", MessageIcon::Warning);
    });
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}

bool DesktopServicesQt::showPropertiesDialog(const std::string& path) {
    if (!SchemeOf(ToQt(path)).isEmpty() || !FileExists(path)) return false;
    // Shown without waiting for the user; Qt deletes the dialog when it closes, so the pointer is
    // not kept.
    auto* dialog = new frmFileProperties(owner_, AbsolutePath(path));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return true;
}

}  // namespace vbk
