// Our own property dialog for one file, used when no file manager answers.
#pragma once

#include <QDialog>
#include <QFileInfo>

namespace vbk {

class frmFileProperties : public QDialog {
public:
    frmFileProperties(QWidget* owner, const QFileInfo& file);

    // "-rw-r--r--" style text of the file's permissions.
    static QString PermissionText(const QFileInfo& file);
    // "12.1 KiB (12,345 bytes)".
    static QString SizeText(qint64 bytes);
};

}  // namespace vbk
