// The two job lists' new entries and captions, shown in batches: a scan adds
// an entry and a caption before every event pump, and painting the window that
// often would cost far more than the scan itself.
#pragma once

#include "jobs/MainView.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

class QGroupBox;
class QListWidget;

namespace vbk::shell {

class ListBatch {
public:
    struct Target {
        QListWidget* list;
        QGroupBox* group;  // whose title is the list's caption
    };
    ListBatch(Target pdf, Target textFiles);

    void append(JobList list, const QString& text);
    // The caption keeps step with the entries shown: it waits only behind waiting entries.
    void setCaption(JobList list, const QString& caption);
    // Shows every entry and caption still waiting; runs by itself soon after the last change.
    void flush();

    // The lists take new entries and captions at most this often.
    static constexpr int kFlushMilliseconds = 40;

private:
    struct Pending {
        QStringList items;
        std::optional<QString> caption;
    };
    Pending& pendingOf(JobList list) { return list == JobList::Pdf ? pdfPending_ : textPending_; }
    const Target& targetOf(JobList list) const { return list == JobList::Pdf ? pdf_ : textFiles_; }
    void schedule();

    Target pdf_, textFiles_;
    Pending pdfPending_, textPending_;
    QElapsedTimer sinceFlush_;
    QTimer flushTimer_;
};

}  // namespace vbk::shell
