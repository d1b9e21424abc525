/*
 * Shows lists, status, progress and dialogs of the main window, working on its widgets directly or
 * through optional hooks. New list entries and captions wait in a Pending record for each list
 * until flush() moves them into the widgets, at once when the interval has passed or else from a
 * single-shot timer. Methods that remove or clear entries, or need a current display, call flush()
 * first. An operation that occupies this thread can call processEvents() to keep the window
 * responding.
 */
#include "jobs/ui/WidgetMainView.h"

#include "jobs/ui/TextConvert.h"
#include "jobs/ui/frmErrors.h"
#include "jobs/ui/frmPasswordSettings.h"
#include "jobs/ui/frmPasswords.h"
#include "jobs/ui/frmWebPDF.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>

#include <utility>

namespace vbk {
namespace {

// Eats keyboard shortcuts while a long operation drains the event queue.
class ShortcutBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // True stops the event. Mouse clicks and ordinary key presses pass, so buttons can still
        // be used meanwhile.
        return event->type() == QEvent::Shortcut || event->type() == QEvent::ShortcutOverride;
    }
};

}  // namespace

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The blocker is a child of the window and is deleted with it.
WidgetMainView::WidgetMainView(Widgets widgets, Hooks hooks)
    : w_(widgets), hooks_(std::move(hooks)), shortcutBlocker_(new ShortcutBlocker(widgets.window)) {
    // Every entry is one line of text. With items of one height the list lays
    // itself out in constant time; otherwise each event pump of a scan would
    // measure every entry again, and a big scan would crawl.
    for (QListWidget* list : {w_.pdfList, w_.textList}) list->setUniformItemSizes(true);
    flushTimer_.setSingleShot(true);
    QObject::connect(&flushTimer_, &QTimer::timeout, w_.window, [this] { flush(); });
    // elapsed() is undefined until the clock has been started, and scheduleFlush() reads it from
    // the first entry on.
    sinceFlush_.start();
}

void WidgetMainView::scheduleFlush() {
    // After a quiet spell an entry shows at once. In a burst the timer gets only the rest of the
    // interval, and a running timer is not restarted, so steady arrivals cannot put the flush off.
    // Were the interval 100 ms with 30 gone, it would run for 70.
    const qint64 since = sinceFlush_.elapsed();
    if (since >= kFlushMilliseconds)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start(static_cast<int>(kFlushMilliseconds - since));
}

void WidgetMainView::flush() {
    flushTimer_.stop();
    for (JobList list : {JobList::Pdf, JobList::TextFiles}) {
        Pending& pending = pendingOf(list);
        // The queue is emptied before addItems runs, so a nested call cannot add the same entries
        // twice. Entries go in before the caption, which would otherwise run ahead of the list.
        if (!pending.items.isEmpty()) listOf(list)->addItems(std::exchange(pending.items, {}));
        if (pending.caption) {
            auto* group = list == JobList::Pdf ? w_.pdfGroup : w_.textGroup;
            if (group->title() != *pending.caption) group->setTitle(*pending.caption);
            pending.caption.reset();
        }
    }
    sinceFlush_.restart();
}

QListWidget* WidgetMainView::listOf(JobList list) const {
    return list == JobList::Pdf ? w_.pdfList : w_.textList;
}

void WidgetMainView::appendListItem(JobList list, const std::string& text) {
    pendingOf(list).items.append(vbk::ToQt(text));
    scheduleFlush();
}

void WidgetMainView::removeListItem(JobList list, int position) {
    // The position may count waiting entries, but takeItem finds only shown ones.
    flush();
    auto* widget = listOf(list);
    // takeItem hands the item over, so it is deleted here; outside the list it returns null, and
    // deleting null does nothing.
    delete widget->takeItem(position);
    // Qt can make a neighbour current after a removal; without this another entry would look
    // chosen.
    widget->setCurrentRow(-1);
    widget->clearSelection();
}

void WidgetMainView::clearList(JobList list) {
    // Without this, entries still waiting would turn up in the list after it was cleared.
    flush();
    listOf(list)->clear();
}

int WidgetMainView::selectedListItem(JobList list) const {
    // Entries still waiting sit behind every shown one, so shown positions hold.
    const auto selected = listOf(list)->selectedItems();
    return selected.isEmpty() ? -1 : listOf(list)->row(selected.front());
}

void WidgetMainView::setListCaption(JobList list, const std::string& caption) {
    // The caption keeps step with the entries shown: it waits only behind waiting entries.
    Pending& pending = pendingOf(list);
    // A later caption replaces one still waiting, so just the last of a burst is shown.
    pending.caption = vbk::ToQt(caption);
    if (pending.items.isEmpty())
        flush();
    else
        scheduleFlush();
}

void WidgetMainView::setStatusText(const std::string& text) {
    const QString status = vbk::ToQt(text);
    // A scan sets the same text for every document; repainting it each time would make a big scan crawl.
    if (w_.statusPanel->text() == status) return;
    flush();
    w_.statusPanel->setText(status);
    // Paints now instead of at the next event pass, which may be far off while this thread is
    // busy.
    w_.statusPanel->repaint();
}

MessageAnswer WidgetMainView::showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                          MessageButtons buttons) {
    QMessageBox box(ToQtIcon(icon), vbk::ToQt(caption), vbk::ToQt(text), QMessageBox::NoButton, w_.window);
    if (buttons != MessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(buttons == MessageButtons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    // Closing a yes/no box with Escape counts as No.
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

void WidgetMainView::reportError(int number, const std::string& message, const std::string& location) {
    if (hooks_.reportError) {
        hooks_.reportError(number, message, location);
        return;
    }
    const QString text = QString(
                             "An error has occurred\r\n\r\nError Number: %1%2\r\nError Message: %3\r\n"
                             "Location: %4\r\n\r\nIf this problem continues to occur,\r\n"
                             "contact technical support for assistance.")
                             .arg(number < 0 ? "" : " ")
                             .arg(number)
                             .arg(vbk::ToQt(message), vbk::ToQt(location));
    QMessageBox::critical(nullptr, "Verbatik - Error", text);
}

QStringList WidgetMainView::NameFilters(const std::string& filter) {
    const QStringList parts = vbk::ToQt(filter).split('|');
    QStringList filters;
    // Descriptions and patterns alternate: "Text|*.txt;*.log" becomes "Text (*.txt *.log)". A last
    // description without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        // "PDF Documents (*.pdf)" already shows its pattern; Qt reads the one in brackets.
        filters << (text.contains('(') ? text : text + " (" + QString(parts[i + 1]).replace(';', ' ') + ")");
    }
    return filters;
}

std::vector<std::string> WidgetMainView::chooseOpenFiles(const std::string& title, const std::string& filter,
                                                         const std::string& defaultExtension,
                                                         const std::string& initialFolder) {
    QFileDialog dialog(w_.window, vbk::ToQt(title), vbk::ToQt(initialFolder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(NameFilters(filter));
    dialog.setDefaultSuffix(vbk::ToQt(defaultExtension));
    std::vector<std::string> files;
    if (dialog.exec() == QDialog::Accepted)
        for (const QString& file : dialog.selectedFiles()) files.push_back(FromQt(file));
    return files;
}

std::string WidgetMainView::chooseFolder(const std::string& title, const std::string& initialFolder) {
    return FromQt(QFileDialog::getExistingDirectory(w_.window, vbk::ToQt(title), vbk::ToQt(initialFolder),
                                                    QFileDialog::ShowDirsOnly));
}

void WidgetMainView::processEvents() {
    // Installed on the application, the filter sees events bound for any widget; it comes off
    // again so that shortcuts work outside this call.
    qApp->installEventFilter(shortcutBlocker_);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(shortcutBlocker_);
}

// Qt stacks override cursors, so each call with true needs one with false, or the wait cursor
// stays.
void WidgetMainView::setWaitCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetMainView::SetControlsPreFolderEnum() {
    if (hooks_.preFolderEnum) hooks_.preFolderEnum();
}

void WidgetMainView::SetControlsPostFolderEnum() {
    // The hook is to find both lists and captions complete, with nothing left for the timer.
    flush();
    if (hooks_.postFolderEnum) hooks_.postFolderEnum();
}

// May be called from another thread while the window exists. Even on the window's own thread the
// task runs later, from the event loop, not within this call.
void WidgetMainView::postToUiThread(std::function<void()> task) {
    // Queued to the window: a request still waiting when the window goes is dropped.
    QMetaObject::invokeMethod(w_.window, std::move(task), Qt::QueuedConnection);
}

void WidgetMainView::SetControlsPreConversion() {
    if (hooks_.preConversion) hooks_.preConversion();
}

void WidgetMainView::SetControlsPostConversion() {
    flush();
    if (hooks_.postConversion) hooks_.postConversion();
}

void WidgetMainView::setProgressRange(int low, int high) {
    w_.progressBar->setRange(low, high);
}

void WidgetMainView::setProgressPosition(int position) {
    // Qt ignores a value outside the range; below it means an empty bar.
    if (position < w_.progressBar->minimum())
        w_.progressBar->reset();
    else
        w_.progressBar->setValue(position);
}

bool WidgetMainView::otherDestinationSelected() const {
    return w_.otherDestination->isChecked();
}

std::string WidgetMainView::destinationFolderText() const {
    return FromQt(w_.destinationBox->text());
}

void WidgetMainView::focusDestinationFolderBox() {
    w_.destinationBox->setFocus();
}

void WidgetMainView::showCompactedPath(const std::string& path) {
    // Without a hook the full path is shown. Going through setStatusText spares a repaint when the
    // text is unchanged.
    setStatusText(hooks_.compactPath ? hooks_.compactPath(path) : path);
}

void WidgetMainView::showErrorList(const std::string& records) {
    flush();
    ShowErrorList(w_.window, records);
}

bool WidgetMainView::askPasswords(const std::string& text, std::int32_t& promptForPasswords,
                                  std::string& ownerPassword, std::string& userPassword) {
    flush();
    // The last three values go on by reference, so what AskPasswords changes in them reaches the
    // caller directly.
    return AskPasswords(w_.window, text, promptForPasswords, ownerPassword, userPassword);
}

void WidgetMainView::showPasswordSettings(ConversionOptions& options) {
    ShowPasswordSettings(w_.window, options);
}

std::optional<std::string> WidgetMainView::askWebAddress() {
    return AskWebAddress(w_.window);
}

}  // namespace vbk
