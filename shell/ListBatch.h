// What the job routines show many times a second, shown in batches: the two
// job lists' new entries and captions, the path of the document in hand and
// the progress bar. A scan adds an entry and a caption before every event pump
// and a run takes documents faster than a screen refreshes; painting the window
// that often would cost far more than the work itself. What is shown after a
// flush is what showing every change one by one would have left.
#pragma once

#include "jobs/MainView.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;

namespace vbk::shell {

class ListBatch {
public:
    struct Target {
        QListWidget* list;
        QGroupBox* group;  // whose title is the list's caption
    };
    // The status panel, the text a path is shown as there, and the progress bar.
    struct Run {
        QLabel* status = nullptr;
        std::function<QString(const std::string&)> compact;
        QProgressBar* bar = nullptr;
    };
    ListBatch(Target pdf, Target textFiles, Run run);

    void append(JobList list, const QString& text);
    // The caption keeps step with the entries shown: it waits only behind waiting entries.
    void setCaption(JobList list, const QString& caption);
    // The path goes to the status panel, shortened, at the next flush.
    void setStatusPath(const std::string& path);
    // Forgets a path still waiting (a text set now replaces it); whether there was one.
    bool dropStatusPath();
    // The bar's position at the next flush; below the range it shows empty.
    void setProgress(int position);
    // Forgets a position still waiting.
    void dropProgress();
    // Shows everything still waiting; runs by itself soon after the last change.
    void flush();

    // The window takes new entries, captions, paths and positions at most this often.
    static constexpr int kFlushMilliseconds = 40;

private:
    struct Pending {
        QStringList items;
        std::optional<QString> caption;
    };
    Pending& pendingOf(JobList list) { return list == JobList::Pdf ? pdfPending_ : textPending_; }
    const Target& targetOf(JobList list) const { return list == JobList::Pdf ? pdf_ : textFiles_; }
    void schedule();
    void flushLists();
    void flushRun();

    Target pdf_, textFiles_;
    Run run_;
    Pending pdfPending_, textPending_;
    std::optional<std::string> statusPath_;
    std::optional<int> progress_;
    QElapsedTimer sinceFlush_;
    QTimer flushTimer_;
};

}  // namespace vbk::shell
