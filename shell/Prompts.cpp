/*
 * Shows message boxes and file dialogs through Qt, converting text on the way in and out, and
 * carries error reports from worker threads to the user-interface thread. Callers go through the
 * Prompts interface, with ShowMessage as a shorthand that packs the request. ShowErrorBox builds
 * its text first, then either shows the box directly or queues it and blocks the calling worker
 * until the box is dismissed.
 */
#include "shell/Prompts.h"

#include "core/Util.h"
#include "shell/Text.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <future>
#include <memory>

namespace vbk::shell {

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer QtPrompts::message(QWidget* owner, const MessageRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), ToQt(request.caption), ToQtDisplay(request.text), QMessageBox::NoButton,
                    owner);
    // Both question kinds get Yes and No; they differ only in which button is the default.
    if (request.buttons != MessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(request.buttons == MessageButtons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    int answer = 0;
    if (owner == nullptr) {
        // A box without an owner leaves every window usable while it is open.
        QEventLoop loop;
        // finished carries the result code, and passing it to exit makes it the return value of
        // loop.exec(). The local loop also keeps this function, and with it the box on its stack,
        // alive until the user answers.
        QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::exit);
        box.setWindowModality(Qt::NonModal);
        box.show();
        answer = loop.exec();
    } else {
        answer = box.exec();
    }
    // The result code is ignored for an Ok box, so closing it by other means still answers Ok. For
    // a question, anything except Yes counts as No.
    if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<std::string> QtPrompts::chooseFolder(QWidget* owner, const std::string& title,
                                                   const std::string& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(owner, ToQt(title), ToQt(startFolder));
    if (folder.isEmpty()) return std::nullopt;
    return FromQt(folder);
}

std::vector<std::string> QtPrompts::chooseOpenFiles(QWidget* owner, const OpenFilesRequest& request) {
    std::vector<std::string> files;
    // The single-file path returns at most one name and does not use defaultSuffix.
    if (!request.multiple) {
        QStringList filters;
        for (const std::string& filter : request.nameFilters) filters << ToQt(filter);
        const QString file = QFileDialog::getOpenFileName(owner, ToQt(request.title), ToQt(request.startFolder),
                                                          filters.join(QStringLiteral(";;")));
        if (!file.isEmpty()) files.push_back(FromQt(file));
        return files;
    }
    QFileDialog dialog(owner, ToQt(request.title), ToQt(request.startFolder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList filters;
    for (const std::string& filter : request.nameFilters) filters << ToQt(filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(ToQt(request.defaultSuffix));
    if (dialog.exec() == QDialog::Accepted)
        for (const QString& file : dialog.selectedFiles()) files.push_back(FromQt(file));
    return files;
}

MessageAnswer ShowMessage(Prompts& prompts, QWidget* owner, const std::string& text, const std::string& caption,
                          MessageIcon icon, MessageButtons buttons) {
    return prompts.message(owner, MessageRequest{text, caption, icon, buttons});
}

void ShowErrorBox(Prompts& prompts, QWidget* owner, int number, const std::string& message,
                  const std::string& location) {
    // The number is narrowed to 16 bits before formatting: 70000 would appear as 4464.
    const std::string text = ErrorBoxText(static_cast<std::int16_t>(number), message, location);
    // The text is captured by value because a queued copy runs on another thread; prompts and
    // owner are not copied and must outlive the call.
    auto show = [&prompts, owner, text] { ShowMessage(prompts, owner, text, kErrorBoxCaption, MessageIcon::Error); };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // Queuing and then waiting on this thread would deadlock, since it is the one that has to run
    // the queued call.
    if (QThread::currentThread() == app->thread()) {
        show();
        return;
    }
    // Queued rather than a blocking call: a request dropped unrun (the
    // application is going) breaks the promise, which ends the worker's wait too.
    auto dismissed = std::make_shared<std::promise<void>>();
    std::future<void> done = dismissed->get_future();
    QMetaObject::invokeMethod(
        app,
        [show, dismissed] {
            show();
            dismissed->set_value();
        },
        Qt::QueuedConnection);
    // Drops the worker's own share, leaving the queued call as the promise's only owner. If this
    // share remained, destroying that call unrun would not break the promise and the wait below
    // would never end.
    dismissed.reset();
    // wait() returns for a broken promise as well, where get() would throw.
    done.wait();
}

}  // namespace vbk::shell
