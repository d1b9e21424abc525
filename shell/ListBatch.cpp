/*
 * Holds back entries and captions per list and hands them to the widgets together. Both ways in
 * lead to flush, directly or through schedule, and one flush empties what waits for both lists.
 */
#include "shell/ListBatch.h"

#include <QGroupBox>
#include <QListWidget>
#include <utility>

namespace vbk::shell {

ListBatch::ListBatch(Target pdf, Target textFiles) : pdf_(pdf), textFiles_(textFiles) {
    flushTimer_.setSingleShot(true);
    QObject::connect(&flushTimer_, &QTimer::timeout, pdf_.list, [this] { flush(); });
    sinceFlush_.start();
}

// With the limit at 40 ms, a change 15 ms after the last flush starts a 25 ms timer. A running
// timer is not restarted, so steady additions cannot postpone the flush.
void ListBatch::schedule() {
    const qint64 since = sinceFlush_.elapsed();
    if (since >= kFlushMilliseconds)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start(static_cast<int>(kFlushMilliseconds - since));
}

void ListBatch::flush() {
    flushTimer_.stop();
    for (JobList list : {JobList::Pdf, JobList::TextFiles}) {
        Pending& pending = pendingOf(list);
        const Target& target = targetOf(list);
        // The exchange empties the waiting list, so no entry is added twice.
        if (!pending.items.isEmpty()) target.list->addItems(std::exchange(pending.items, {}));
        if (pending.caption) {
            if (target.group->title() != *pending.caption) target.group->setTitle(*pending.caption);
            pending.caption.reset();
        }
    }
    sinceFlush_.restart();
}

void ListBatch::append(JobList list, const QString& text) {
    pendingOf(list).items.append(text);
    schedule();
}

void ListBatch::setCaption(JobList list, const QString& caption) {
    Pending& pending = pendingOf(list);
    pending.caption = caption;
    if (pending.items.isEmpty())
        flush();
    else
        schedule();
}

}  // namespace vbk::shell
