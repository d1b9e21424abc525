/*
 * Finds what to say for the list entry under the pointer and shows or hides the tooltip
 * accordingly, tying a shown tip to that entry's row so that Qt drops it once the pointer leaves
 * the row.
 */
#include "shell/ListToolTips.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QStyle>
#include <QToolTip>

namespace vbk::shell {

namespace {

// Whether the entry's text runs past either side of what the list shows.
bool IsCut(QListWidget& list, QListWidgetItem& item) {
    const QRect row = list.visualItemRect(&item);
    int needed = list.fontMetrics().horizontalAdvance(item.text()) +
                 2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 2;
    if (!item.icon().isNull()) needed += list.iconSize().width() + 4;
    // Both values are in viewport coordinates: a list scrolled to the right has a negative left
    // edge, so the entry counts as cut there too.
    return row.left() < 0 || row.left() + needed > list.viewport()->width();
}

}  // namespace

QString EntryToolTip(QListWidget& list, const QPoint& at) {
    QListWidgetItem* item = list.itemAt(at);
    if (item == nullptr) return {};
    QString tip = item->toolTip();
    if (IsCut(list, *item)) tip += (tip.isEmpty() ? "" : "\n") + item->text();
    return tip;
}

void ShowEntryToolTip(QListWidget& list, QHelpEvent& request) {
    const QString tip = EntryToolTip(list, request.pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        request.ignore();
        return;
    }
    QToolTip::showText(request.globalPos(), tip, list.viewport(), list.visualItemRect(list.itemAt(request.pos())));
}

}  // namespace vbk::shell
