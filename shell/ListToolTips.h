// The whole path of a job-list entry the list cuts at its edge, as a tooltip:
// the end of a long entry, its file name, is what the list cannot show.
#pragma once

#include <QString>

class QHelpEvent;
class QListWidget;
class QPoint;

namespace vbk::shell {

// The tooltip of the entry at a point of list's inside: the entry's own (a
// failure's error), then its whole text when it is wider than what is shown;
// "" over an entry that fits with none of its own, and below the entries.
QString EntryToolTip(QListWidget& list, const QPoint& at);

// Answers a tooltip request over list's inside with EntryToolTip.
void ShowEntryToolTip(QListWidget& list, QHelpEvent& request);

}  // namespace vbk::shell
