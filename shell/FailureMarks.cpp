/*
 * Puts a picture and an error line on the list rows whose text equals a failed document's entry,
 * and takes both off again. Rows are matched by text alone, so marking has to follow any change to
 * the list's contents.
 */
#include "shell/FailureMarks.h"

#include "shell/Icons.h"
#include "shell/TextConvert.h"

#include <QListWidget>
#include <unordered_map>

namespace vbk::shell {

void MarkFailedDocuments(QListWidget& list, const std::vector<FailedDocument>& failed) {
    if (failed.empty()) return;
    std::unordered_map<std::string, const FailedDocument*> byEntry;
    // The map points into failed, which outlives it here. If an entry occurs twice, the later
    // record's error line wins.
    for (const FailedDocument& document : failed) byEntry[document.entry] = &document;
    // Every row keeps one line's height, so the picture is no taller than the text.
    const int side = list.fontMetrics().height() - 1;
    list.setIconSize(QSize(side, side));
    const QIcon mark = FailureMark();
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const auto found = byEntry.find(FromQt(item->text()));
        if (found == byEntry.end()) continue;
        item->setIcon(mark);
        item->setToolTip(ToQt(found->second->errorLine));
    }
}

void ClearFailureMarks(QListWidget& list) {
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        // Rows with neither picture nor tooltip are left untouched.
        if (item->icon().isNull() && item->toolTip().isEmpty()) continue;
        item->setIcon(QIcon());
        item->setToolTip(QString());
    }
}

}  // namespace vbk::shell
