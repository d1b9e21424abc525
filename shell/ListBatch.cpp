/*
 * Gathers changes to two lists, their captions, a status line and a progress bar, and writes them
 * to the widgets in batches. Setters only record a value and then call schedule or flush; list
 * entries accumulate, while a newer caption, path or position replaces the waiting one.
 */
#include "shell/ListBatch.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <utility>

namespace vbk::shell {

ListBatch::ListBatch(Target pdf, Target textFiles, Run run) : pdf_(pdf), textFiles_(textFiles), run_(std::move(run)) {
    flushTimer_.setSingleShot(true);
    // The PDF list is the connection's context, so the timer no longer calls back once that list
    // is destroyed.
    QObject::connect(&flushTimer_, &QTimer::timeout, pdf_.list, [this] { flush(); });
    sinceFlush_.start();
}

// A change after a quiet spell is written at once; one that comes sooner waits for the rest of the
// interval. A running timer is not restarted, so a steady stream cannot put the flush off.
void ListBatch::schedule() {
    const qint64 since = sinceFlush_.elapsed();
    if (since >= kFlushMilliseconds)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start(static_cast<int>(kFlushMilliseconds - since));
}

void ListBatch::flush() {
    flushTimer_.stop();
    flushLists();
    flushRun();
    sinceFlush_.restart();
}

void ListBatch::flushLists() {
    for (JobList list : {JobList::Pdf, JobList::TextFiles}) {
        Pending& pending = pendingOf(list);
        const Target& target = targetOf(list);
        // The queue is emptied before addItems runs, so a handler that re-enters finds no entries
        // to add twice.
        if (!pending.items.isEmpty()) target.list->addItems(std::exchange(pending.items, {}));
        if (pending.caption) {
            if (target.group->title() != *pending.caption) target.group->setTitle(*pending.caption);
            pending.caption.reset();
        }
    }
}

void ListBatch::flushRun() {
    if (statusPath_ && run_.status != nullptr) {
        const QString text = run_.compact(*std::exchange(statusPath_, std::nullopt));
        if (run_.status->text() != text) {
            run_.status->setText(text);
            // Seen at once, also while a long operation keeps the thread busy.
            run_.status->repaint();
        }
    }
    if (progress_ && run_.bar != nullptr) {
        const int position = *std::exchange(progress_, std::nullopt);
        // A position below the minimum clears the bar.
        if (position < run_.bar->minimum())
            run_.bar->reset();
        else
            run_.bar->setValue(position);
    }
}

void ListBatch::append(JobList list, const QString& text) {
    pendingOf(list).items.append(text);
    schedule();
}

void ListBatch::setCaption(JobList list, const QString& caption) {
    Pending& pending = pendingOf(list);
    pending.caption = caption;
    // With entries still waiting, the caption waits too, so it does not run ahead of its list.
    if (pending.items.isEmpty())
        flush();
    else
        schedule();
}

void ListBatch::setStatusPath(const std::string& path) {
    statusPath_ = path;
    schedule();
}

bool ListBatch::dropStatusPath() {
    // True when a path was still waiting; text already shown stays.
    return std::exchange(statusPath_, std::nullopt).has_value();
}

void ListBatch::setProgress(int position) {
    progress_ = position;
    schedule();
}

void ListBatch::dropProgress() {
    progress_.reset();
}

}  // namespace vbk::shell
