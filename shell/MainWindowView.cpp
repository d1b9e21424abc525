// frmMain as the job routines see it: the lists (in batches), status, progress,
// the destination group, boxes and dialogs, and the event loop.
#include "shell/frmMain.h"

#include "shell/CommandIds.h"
#include "shell/ControlStates.h"
#include "shell/ListBatch.h"
#include "shell/Prompts.h"
#include "shell/StatusBar.h"
#include "shell/Text.h"
#include "shell/frmErrors.h"
#include "shell/frmPasswordSettings.h"
#include "shell/frmPasswords.h"
#include "shell/frmWebPDF.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <utility>

namespace vbk::shell {

// ---- the lists ----

QListWidget* frmMain::listOf(JobList list) const {
    return list == JobList::Pdf ? lstPDFDocuments_ : lstTextFiles_;
}

void frmMain::flushLists() {
    lists_->flush();
}

void frmMain::appendListItem(JobList list, const std::string& text) {
    lists_->append(list, ToQt(text));
}

void frmMain::removeListItem(JobList list, int position) {
    flushLists();
    QListWidget* widget = listOf(list);
    delete widget->takeItem(position);
    widget->setCurrentRow(-1);
    widget->clearSelection();
}

void frmMain::clearList(JobList list) {
    flushLists();
    listOf(list)->clear();
}

int frmMain::selectedListItem(JobList list) const {
    // Entries still waiting sit behind every shown one, so shown positions hold.
    const auto selected = listOf(list)->selectedItems();
    return selected.isEmpty() ? -1 : listOf(list)->row(selected.front());
}

void frmMain::setListCaption(JobList list, const std::string& caption) {
    lists_->setCaption(list, ToQt(caption));
}

// ---- status, progress, destination ----

void frmMain::setStatusText(const std::string& text) {
    // A scan sets the same text for every document; repainting it each time would make a big scan crawl.
    const bool replacesPath = lists_->dropStatusPath();
    if (!replacesPath && statusText() == text) return;
    flushLists();
    statusPanel_->setText(ToQt(text));
    // Seen at once, also while a long operation keeps the thread busy.
    statusPanel_->repaint();
}

void frmMain::showCompactedPath(const std::string& path) {
    // A run shows a path per document; only the last one before a repaint is measured and drawn.
    lists_->setStatusPath(path);
}

void frmMain::setProgressRange(int low, int high) {
    flushLists();
    progressBar_->setRange(low, high);
}

void frmMain::setProgressPosition(int position) {
    lists_->setProgress(position);
}

bool frmMain::otherDestinationSelected() const {
    return isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER);
}

std::string frmMain::destinationFolderText() const {
    return FromQt(txtDestination_->text());
}

void frmMain::focusDestinationFolderBox() {
    txtDestination_->setFocus();
}

// ---- control states ----

void frmMain::SetControlsPreFolderEnum() {
    shell::SetControlsPreFolderEnum(*this);
}

void frmMain::SetControlsPostFolderEnum() {
    flushLists();
    shell::SetControlsPostFolderEnum(*this);
}

void frmMain::SetControlsPreConversion() {
    shell::SetControlsPreConversion(*this);
}

void frmMain::SetControlsPostConversion() {
    // The end of a run shows a status and an empty bar of its own: the run's last
    // path and position would only be painted to be painted over at once.
    lists_->dropStatusPath();
    lists_->dropProgress();
    flushLists();
    shell::SetControlsPostConversion(*this);
    flushLists();  // the empty bar too, also where the status text was already the one shown
}

// ---- boxes and dialogs ----

MessageAnswer frmMain::showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                   MessageButtons buttons) {
    // A question disables the window until it is answered; a notice leaves it usable.
    QWidget* owner = buttons == MessageButtons::Ok ? nullptr : this;
    return ShowMessage(prompts_, owner, text, caption, icon, buttons);
}

void frmMain::reportError(int number, const std::string& message, const std::string& location) {
    // Without an owner: a worker may report, and the box blocks no window.
    ShowErrorBox(prompts_, nullptr, number, message, location);
}

QStringList frmMain::NameFilters(const std::string& filter) {
    const QStringList parts = ToQt(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        // "PDF Documents (*.pdf)" already shows its pattern; Qt reads the one in brackets.
        filters << (text.contains('(') ? text : text + " (" + QString(parts[i + 1]).replace(';', ' ') + ")");
    }
    return filters;
}

std::vector<std::string> frmMain::chooseOpenFiles(const std::string& title, const std::string& filter,
                                                  const std::string& defaultExtension,
                                                  const std::string& initialFolder) {
    OpenFilesRequest request{title, initialFolder, {}, defaultExtension, true};
    for (const QString& name : NameFilters(filter)) request.nameFilters.push_back(FromQt(name));
    return prompts_.chooseOpenFiles(this, request);
}

std::string frmMain::chooseFolder(const std::string& title, const std::string& initialFolder) {
    return prompts_.chooseFolder(this, title, initialFolder).value_or("");
}

void frmMain::showErrorList(const std::string& records) {
    flushLists();
    ShowErrorList(this, records);
}

bool frmMain::askPasswords(const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                           std::string& userPassword) {
    flushLists();
    return AskPasswords(this, text, promptForPasswords, ownerPassword, userPassword, prompts_);
}

void frmMain::showPasswordSettings(ConversionOptions& options) {
    ShowPasswordSettings(this, options, prompts_);
}

std::optional<std::string> frmMain::askWebAddress() {
    return AskWebAddress(this, prompts_);
}

// ---- the event loop ----

void frmMain::processEvents() {
    pumpEvents();
}

void frmMain::setWaitCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmMain::postToUiThread(std::function<void()> task) {
    // Queued to the window: a request still waiting when the window goes is dropped.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace vbk::shell
