/*
 * Builds a dialog that lists one file's details as label rows with a single OK button. The
 * constructor reads everything from the QFileInfo once and passes each value through the row
 * helper, so an open dialog does not follow later changes to the file. The permission and size
 * texts come from two static functions that need no dialog.
 */
#include "jobs/ui/frmFileProperties.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace vbk {
namespace {

// A file system that keeps no creation time gives an invalid date, which shows as "Unknown".
QString DateText(const QDateTime& when) {
    return when.isValid() ? QLocale().toString(when, QLocale::LongFormat) : QString("Unknown");
}

void AddRow(QFormLayout* form, const QString& label, const QString& value, const QString& name) {
    auto* field = new QLabel(value);
    field->setObjectName(name);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setWordWrap(true);
    form->addRow(label, field);
}

}  // namespace

frmFileProperties::frmFileProperties(QWidget* owner, const QFileInfo& file) : QDialog(owner) {
    setObjectName("frmFileProperties");
    setWindowTitle(file.fileName() + " Properties");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    AddRow(form, "Name:", file.fileName(), "lblName");
    AddRow(form, "Folder:", file.absolutePath(), "lblFolder");
    AddRow(form, "Type:", type.comment().isEmpty() ? type.name() : type.comment() + " (" + type.name() + ")",
           "lblType");
    AddRow(form, "Size:", file.isDir() ? QString("Folder") : SizeText(file.size()), "lblSize");
    AddRow(form, "Created:", DateText(file.birthTime()), "lblCreated");
    AddRow(form, "Modified:", DateText(file.lastModified()), "lblModified");
    AddRow(form, "Accessed:", DateText(file.lastRead()), "lblAccessed");
    AddRow(form, "Permissions:", PermissionText(file), "lblPermissions");
    AddRow(form, "Owner:", file.owner() + " / " + file.group(), "lblOwner");
    // The form has no parent while its rows are added; this call gives its labels to the dialog,
    // which then owns them.
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// A folder with full owner rights, read and execute for the group and nothing for others gives
// "drwxr-x---". Only folders get a letter in front.
QString frmFileProperties::PermissionText(const QFileInfo& file) {
    const auto p = file.permissions();
    QString text = file.isDir() ? "d" : "-";
    text += p & QFileDevice::ReadOwner ? 'r' : '-';
    text += p & QFileDevice::WriteOwner ? 'w' : '-';
    text += p & QFileDevice::ExeOwner ? 'x' : '-';
    text += p & QFileDevice::ReadGroup ? 'r' : '-';
    text += p & QFileDevice::WriteGroup ? 'w' : '-';
    text += p & QFileDevice::ExeGroup ? 'x' : '-';
    text += p & QFileDevice::ReadOther ? 'r' : '-';
    text += p & QFileDevice::WriteOther ? 'w' : '-';
    text += p & QFileDevice::ExeOther ? 'x' : '-';
    return text;
}

// English is fixed here, while dates follow the user's locale. For 12345 bytes, 12345 / 1024 =
// 12.06, shown with one decimal as "12.1 KiB (12,345 bytes)".
QString frmFileProperties::SizeText(qint64 bytes) {
    const QLocale locale(QLocale::English);
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat) + " (" + locale.toString(bytes) + " bytes)";
}

}  // namespace vbk
