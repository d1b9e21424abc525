/*
 * Opens files and addresses in the desktop's applications and shows file properties. Opening turns
 * the target into a list of MIME types, looks up applications for them and starts the resulting
 * command as a separate process. Properties come either from the file manager over the session bus
 * or from a dialog of the program itself; neither method falls back on the other.
 */
#include "jobs/ui/DesktopServicesQt.h"

#include "jobs/DesktopEntries.h"
#include "jobs/ui/TextConvert.h"
#include "jobs/ui/frmFileProperties.h"
#include "jobs/ui/frmOpenWith.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace vbk {
namespace {

const char kFileManagerService[] = "org.freedesktop.FileManager1";

QString SchemeOf(const QString& target) {
    static const QRegularExpression scheme("^([A-Za-z][A-Za-z0-9+.-]*)://");
    const auto match = scheme.match(target);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

bool Launch(const std::vector<std::string>& command) {
    if (command.empty()) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i) arguments << ToQt(command[i]);
    // Each argument reaches the program without passing through a shell, so spaces in a path need
    // no quoting. The result tells only whether the program started, not how it ended.
    return QProcess::startDetached(ToQt(command.front()), arguments);
}

}  // namespace

std::vector<std::string> DesktopServicesQt::TypesOf(const std::string& target) {
    const QString text = ToQt(target);
    const QString scheme = SchemeOf(text);
    if (!scheme.isEmpty() && scheme != "file") return {"x-scheme-handler/" + FromQt(scheme)};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(text);
    std::vector<std::string> types{FromQt(type.name())};
    // Every type descends from octet-stream; a byte viewer is no default for a document.
    for (const QString& parent : type.allAncestors())
        if (parent != "application/octet-stream") types.push_back(FromQt(parent));
    return types;
}

bool DesktopServicesQt::openWithDefaultApplication(const std::string& target) {
    const bool isAddress = !SchemeOf(ToQt(target)).isEmpty();
    if (!isAddress && !QFileInfo::exists(ToQt(target))) return false;
    const auto app = DefaultApplicationFor(TypesOf(target));
    return app && Launch(ApplicationCommand(*app, target));
}

void DesktopServicesQt::chooseApplicationAndOpen(const std::string& path) {
    frmOpenWith chooser(owner_, ToQt(path), ApplicationsFor(TypesOf(path)));
    if (chooser.exec() != QDialog::Accepted) return;
    if (!Launch(chooser.chosenCommand(path)))
        QMessageBox::warning(owner_, "Open With", "The program could not be started.");
}

bool DesktopServicesQt::showPropertiesInFileManager(const std::string& path) {
    const QString file = ToQt(path);
    if (!SchemeOf(file).isEmpty() || !QFileInfo::exists(file)) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const auto* names = bus.interface();
    // A file manager that is not running yet still counts when the bus can start it on demand.
    if (!names || !(names->isServiceRegistered(kFileManagerService).value() ||
                    names->activatableServiceNames().value().contains(kFileManagerService)))
        return false;
    auto call = QDBusMessage::createMethodCall(kFileManagerService, "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItemProperties");
    // The file manager has a working directory of its own, so a relative path is made absolute
    // before it becomes a URI. The empty second argument is the startup id.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()} << QString();
    // Blocks the calling thread for up to five seconds; a timeout or an error reply gives false.
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool DesktopServicesQt::showPropertiesDialog(const std::string& path) {
    const QFileInfo info(ToQt(path));
    if (!SchemeOf(info.filePath()).isEmpty() || !info.exists()) return false;
    // show() returns at once, so the dialog must outlive this call; it deletes itself when closed.
    auto* dialog = new frmFileProperties(owner_, info);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return true;
}

}  // namespace vbk
