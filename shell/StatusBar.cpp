/*
 * Shortens a path until its drawn width fits a status bar panel. The width available comes from
 * the panel's geometry, and the shortening itself takes the measuring as a function, so it depends
 * on no widget or font.
 */
#include "shell/StatusBar.h"

#include "jobs/Errors.h"
#include "shell/Text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <cmath>
#include <stdexcept>

namespace vbk::shell {

namespace {

const QString kEllipsis = QStringLiteral("...");

}  // namespace

// With one unit per character and 15 available, "/home/user/file.txt" splits into "/home/user" and
// "/file.txt", and the first candidate that fits is "/ho.../file.txt". A path without a slash has
// an empty head and goes straight to the second loop, which trims the tail from its end. The bare
// "..." is returned even if it is too wide itself.
QString CompactPathText(const QString& path, int available, const std::function<int(const QString&)>& measure) {
    const QString text = path.left(kCompactPathMaxChars);
    if (measure(text) <= available) return text;
    const qsizetype cut = text.lastIndexOf(QLatin1Char('/'));
    const QString head = cut >= 0 ? text.left(cut) : QString();
    const QString tail = cut >= 0 ? text.mid(cut) : text;
    // Shorten the folder part first, from its end, so the file name stays whole.
    for (qsizetype keep = head.size() - 1; keep >= 0; --keep) {
        const QString candidate = head.left(keep) + kEllipsis + tail;
        if (measure(candidate) <= available) return candidate;
    }
    for (qsizetype keep = tail.size() - 1; keep > 0; --keep) {
        const QString candidate = kEllipsis + tail.left(keep);
        if (measure(candidate) <= available) return candidate;
    }
    return kEllipsis;
}

// A right edge of 103 gives 133.9, hence 134.
int CompactPathWidth(int panelRightEdge) {
    return static_cast<int>(std::lround(panelRightEdge * 1.3));
}

std::string CompactPathToStatusBarPanel(QStatusBar* statusBar, int panel, const std::string& path,
                                        ErrorReporter& errors) {
    // Starts as the full path, so a failure before the assignment below leaves the path uncut.
    std::string result = path;
    Trap(errors, "StatusBar - CompactPathToStatusBarPanel", [&] {
        // Only labels that are direct children of the bar count as panels; labels nested in other
        // widgets would shift the index.
        const QList<QLabel*> panels = statusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        if (panel < 0 || panel >= panels.size()) throw std::out_of_range("status bar panel");
        const QRect rect = panels.at(panel)->geometry();
        const int available = CompactPathWidth(rect.x() + rect.width());
        const QFontMetrics metrics(QApplication::font());
        result = FromQt(
            CompactPathText(ToQt(path), available, [&](const QString& t) { return metrics.horizontalAdvance(t); }));
    });
    return result;
}

}  // namespace vbk::shell
