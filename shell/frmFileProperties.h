// Our own property dialog for one file, used when no file manager answers.
#pragma once

#include <QDialog>
#include <QMimeType>
#include <string>
#include <vector>

#include <sys/types.h>

class QFormLayout;
class QLabel;

namespace vbk {

class frmFileProperties : public QDialog {
public:
    // path: absolute, as the bytes the file system gives (it need not be UTF-8).
    frmFileProperties(QWidget* owner, const std::string& path);

    // "-rw-r--r--" style text of a file's mode.
    static QString PermissionText(mode_t mode);
    // "12.1 KiB (12,345 bytes)".
    static QString SizeText(qint64 bytes);

private:
    // As wide as the widest value and the title need, at any scale.
    void FitToContent(QFormLayout* form, const std::vector<QLabel*>& wrapping);
};

// The type of a file from its name and first bytes, read by its own path's bytes.
QMimeType MimeTypeOfFile(const std::string& path);

}  // namespace vbk
