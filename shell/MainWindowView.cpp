#include "shell/MainWindowView.h"

#include "shell/frmErrors.h"
#include "shell/frmPasswordSettings.h"
#include "shell/frmPasswords.h"
#include "shell/frmWebPDF.h"
#include "shell/CommandIds.h"
#include "shell/ControlStates.h"
#include "shell/ErrorReport.h"
#include "shell/Prompts.h"
#include "shell/StatusBar.h"
#include "shell/Text.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <utility>

namespace vbk::shell {

frmMainView::frmMainView(frmMain& window) : window_(window) {
    flushTimer_.setSingleShot(true);
    QObject::connect(&flushTimer_, &QTimer::timeout, &window_, [this] { flush(); });
    sinceFlush_.start();
}

// ---- the lists, batched ----

QListWidget* frmMainView::listOf(JobList list) const {
    return static_cast<QListWidget*>(window_.control(list == JobList::Pdf ? IDC_LSTPDFDOCUMENTS : IDC_LSTTEXTFILES));
}

QGroupBox* frmMainView::groupOf(JobList list) const {
    return static_cast<QGroupBox*>(window_.control(list == JobList::Pdf ? IDC_GRPPDFDOCUMENTS : IDC_GRPTEXTFILES));
}

void frmMainView::scheduleFlush() {
    const qint64 since = sinceFlush_.elapsed();
    if (since >= kFlushMilliseconds)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start(static_cast<int>(kFlushMilliseconds - since));
}

void frmMainView::flush() {
    flushTimer_.stop();
    for (JobList list : {JobList::Pdf, JobList::TextFiles}) {
        Pending& pending = pendingOf(list);
        if (!pending.items.isEmpty()) listOf(list)->addItems(std::exchange(pending.items, {}));
        if (pending.caption) {
            QGroupBox* group = groupOf(list);
            if (group->title() != *pending.caption) group->setTitle(*pending.caption);
            pending.caption.reset();
        }
    }
    sinceFlush_.restart();
}

void frmMainView::appendListItem(JobList list, const std::string& text) {
    pendingOf(list).items.append(ToQt(text));
    scheduleFlush();
}

void frmMainView::removeListItem(JobList list, int position) {
    flush();
    QListWidget* widget = listOf(list);
    delete widget->takeItem(position);
    widget->setCurrentRow(-1);
    widget->clearSelection();
}

void frmMainView::clearList(JobList list) {
    flush();
    listOf(list)->clear();
}

int frmMainView::selectedListItem(JobList list) const {
    // Entries still waiting sit behind every shown one, so shown positions hold.
    const auto selected = listOf(list)->selectedItems();
    return selected.isEmpty() ? -1 : listOf(list)->row(selected.front());
}

void frmMainView::setListCaption(JobList list, const std::string& caption) {
    // The caption keeps step with the entries shown: it waits only behind waiting entries.
    Pending& pending = pendingOf(list);
    pending.caption = ToQt(caption);
    if (pending.items.isEmpty())
        flush();
    else
        scheduleFlush();
}

// ---- status, progress, destination ----

void frmMainView::setStatusText(const std::string& text) {
    // A scan sets the same text for every document; repainting it each time would make a big scan crawl.
    if (window_.statusText() == text) return;
    flush();
    window_.setStatusText(text);
}

void frmMainView::showCompactedPath(const std::string& path) {
    setStatusText(CompactPathToStatusBarPanel(window_.statusBarControl(), 0, path));
}

void frmMainView::setProgressRange(int low, int high) {
    static_cast<QProgressBar*>(window_.control(IDC_PROGRESSBAR))->setRange(low, high);
}

void frmMainView::setProgressPosition(int position) {
    window_.setProgressPosition(position);
}

bool frmMainView::otherDestinationSelected() const {
    return window_.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER);
}

std::string frmMainView::destinationFolderText() const {
    return window_.destinationFolderText();
}

void frmMainView::focusDestinationFolderBox() {
    window_.control(IDC_TXTOTHERDESTINATIONFOLDER)->setFocus();
}

// ---- control states ----

void frmMainView::SetControlsPreFolderEnum() {
    shell::SetControlsPreFolderEnum(window_);
}

void frmMainView::SetControlsPostFolderEnum() {
    flush();
    shell::SetControlsPostFolderEnum(window_);
}

void frmMainView::SetControlsPreConversion() {
    shell::SetControlsPreConversion(window_);
}

void frmMainView::SetControlsPostConversion() {
    flush();
    shell::SetControlsPostConversion(window_);
}

// ---- boxes and dialogs ----

MessageAnswer frmMainView::showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                       MessageButtons buttons) {
    // A question disables the window until it is answered; a notice leaves it usable.
    QWidget* owner = buttons == MessageButtons::Ok ? nullptr : &window_;
    return ShowMessage(owner, text, caption, icon, buttons);
}

void frmMainView::reportError(int number, const std::string& message, const std::string& location) {
    ReportError(static_cast<std::int16_t>(number), message, location);
}

QStringList frmMainView::NameFilters(const std::string& filter) {
    const QStringList parts = ToQt(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        // "PDF Documents (*.pdf)" already shows its pattern; Qt reads the one in brackets.
        filters << (text.contains('(') ? text : text + " (" + QString(parts[i + 1]).replace(';', ' ') + ")");
    }
    return filters;
}

std::vector<std::string> frmMainView::chooseOpenFiles(const std::string& title, const std::string& filter,
                                                      const std::string& defaultExtension,
                                                      const std::string& initialFolder) {
    OpenFilesRequest request{title, initialFolder, {}, defaultExtension, true};
    for (const QString& name : NameFilters(filter)) request.nameFilters.push_back(FromQt(name));
    return CurrentPrompts().chooseOpenFiles(&window_, request);
}

std::string frmMainView::chooseFolder(const std::string& title, const std::string& initialFolder) {
    return CurrentPrompts().chooseFolder(&window_, title, initialFolder).value_or("");
}

void frmMainView::showErrorList(const std::string& records) {
    flush();
    ShowErrorList(&window_, records);
}

bool frmMainView::askPasswords(const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                               std::string& userPassword) {
    flush();
    return AskPasswords(&window_, text, promptForPasswords, ownerPassword, userPassword, this);
}

void frmMainView::showPasswordSettings(ConversionOptions& options) {
    ShowPasswordSettings(&window_, options, this);
}

std::optional<std::string> frmMainView::askWebAddress() {
    auto message = [this](const std::string& text, const std::string& caption, MessageIcon icon) {
        showMessage(text, caption, icon, MessageButtons::Ok);
    };
    return AskWebAddress(&window_, message, this);
}

// ---- the event loop ----

void frmMainView::processEvents() {
    window_.pumpEvents();
}

void frmMainView::setWaitCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmMainView::postToUiThread(std::function<void()> task) {
    // Queued to the window: a request still waiting when the window goes is dropped.
    QMetaObject::invokeMethod(&window_, std::move(task), Qt::QueuedConnection);
}

}  // namespace vbk::shell
