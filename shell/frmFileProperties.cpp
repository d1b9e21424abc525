/*
 * Shows the facts about one path as rows of selectable text in a fixed-size dialog. The
 * constructor asks stat, statx and the first bytes of the file, turns each answer into text
 * through the helpers here, and adds one row per fact. Most failed queries become fallback text
 * rather than an error, so the dialog still opens for a path it can't examine. FitToContent has to
 * run last, because it measures the finished rows and the window title.
 */
#include "shell/frmFileProperties.h"

#include "shell/TextConvert.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QVBoxLayout>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

namespace vbk {
namespace {

QString DateText(const QDateTime& when) {
    // Callers pass a default QDateTime, which is invalid, for a time they could not read.
    return when.isValid() ? QLocale().toString(when, QLocale::LongFormat) : QString("Unknown");
}

// Only a name or a folder may be longer than a line; a date or a size is read
// whole, so it never wraps.
enum class Wrap { Never, WhenLong };

// Returns the value label so that the constructor can hand the wrapping ones on to FitToContent.
QLabel* AddRow(QFormLayout* form, const QString& label, const QString& value, const QString& name,
               Wrap wrap = Wrap::Never) {
    auto* field = new QLabel(value);
    field->setObjectName(name);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setWordWrap(wrap == Wrap::WhenLong);
    form->addRow(label, field);
    if (auto* caption = qobject_cast<QLabel*>(form->labelForField(field))) caption->setBuddy(field);
    return field;
}

// The width a value may take before it wraps: room for a long name, never more
// than most of the screen.
int LongestLine(const QWidget& dialog) {
    const QFontMetrics metrics(dialog.font());
    // The smaller of two limits wins: with characters averaging 7 pixels the first is 448, and a
    // screen with 700 usable pixels lowers it to 420.
    int longest = metrics.averageCharWidth() * 64;
    if (const QScreen* screen = dialog.screen())
        longest = std::min(longest, screen->availableGeometry().width() * 3 / 5);
    return longest;
}

// The title whole in the window manager's frame: its text, and room for the
// frame's icon and buttons (about a line's height each).
int TitleWidth(const QWidget& dialog) {
    const QFontMetrics metrics(dialog.font());
    // With a 16 pixel line height this adds 96 pixels to the width of the title text.
    return metrics.horizontalAdvance(dialog.windowTitle()) + 6 * metrics.height();
}

QDateTime Time(const struct timespec& when) {
    // The nanoseconds are cut to whole milliseconds: 5 s and 123456789 ns give 5123. The cast
    // comes before the multiplication so that it is done in 64 bits whatever the width of tv_sec.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(when.tv_sec) * 1000 + when.tv_nsec / 1000000);
}

QString OwnerText(uid_t uid, gid_t gid) {
    // Both lookups may return static storage that a later lookup overwrites, so the names are
    // copied into the result at once and the pointers not kept. An id without an entry gives null
    // and is shown as its number, such as "1000 / 1000".
    const struct passwd* user = ::getpwuid(uid);
    const struct group* group = ::getgrgid(gid);
    return (user ? ToQt(user->pw_name) : QString::number(uid)) + " / " +
           (group ? ToQt(group->gr_name) : QString::number(gid));
}

}  // namespace

QMimeType MimeTypeOfFile(const std::string& path) {
    QByteArray head(4096, '\0');
    // O_NONBLOCK keeps the dialog from hanging when the path is a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    qsizetype got = 0;
    if (fd >= 0) {
        const ssize_t n = ::read(fd, head.data(), static_cast<std::size_t>(head.size()));
        // A read can fail although open succeeded, as it does for a folder; -1 then counts as no
        // bytes.
        got = n > 0 ? n : 0;
        ::close(fd);
    }
    // Cuts the zero padding behind the bytes really read, which would otherwise be taken as file
    // content. With nothing read, the type rests on the name.
    head.truncate(got);
    const std::size_t slash = path.rfind('/');
    return QMimeDatabase().mimeTypeForFileNameAndData(ToQt(slash == std::string::npos ? path : path.substr(slash + 1)),
                                                      head);
}

frmFileProperties::frmFileProperties(QWidget* owner, const std::string& path) : QDialog(owner) {
    setObjectName("frmFileProperties");
    // Everything is read through the path's own bytes; text is converted for display only.
    const std::size_t slash = path.rfind('/');
    const QString name = ToQt(slash == std::string::npos ? path : path.substr(slash + 1));
    // The max keeps the root's own slash: "/a.txt" has its slash at 0 and gives "/", while
    // "/home/a.txt" has it at 5 and gives "/home".
    const QString folder =
        ToQt(slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1)));
    struct stat st {};
    // stat follows symbolic links, so the rows below describe the target while the name row shows
    // the link.
    const bool known = ::stat(path.c_str(), &st) == 0;
    struct statx extended {};
    // statx can succeed on a file system that records no creation time; only the returned mask
    // tells whether stx_btime was filled in.
    const bool born =
        ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME);
    setWindowTitle(name + " Properties");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const QMimeType type = MimeTypeOfFile(path);
    const bool folderItself = known && S_ISDIR(st.st_mode);
    QLabel* nameField = AddRow(form, "Name:", name, "lblName", Wrap::WhenLong);
    QLabel* folderField = AddRow(form, "Folder:", folder, "lblFolder", Wrap::WhenLong);
    // The readable description comes first with the MIME name in brackets; a type without a
    // description shows the MIME name alone.
    AddRow(form, "Type:", type.comment().isEmpty() ? type.name() : type.comment() + " (" + type.name() + ")",
           "lblType");
    AddRow(form, "Size:", folderItself ? QString("Folder") : SizeText(known ? st.st_size : 0), "lblSize");
    AddRow(form, "Created:", DateText(born ? QDateTime::fromSecsSinceEpoch(extended.stx_btime.tv_sec) : QDateTime()),
           "lblCreated");
    AddRow(form, "Modified:", DateText(known ? Time(st.st_mtim) : QDateTime()), "lblModified");
    AddRow(form, "Accessed:", DateText(known ? Time(st.st_atim) : QDateTime()), "lblAccessed");
    AddRow(form, "Permissions:", known ? PermissionText(st.st_mode) : QString("Unknown"), "lblPermissions");
    AddRow(form, "Owner:", known ? OwnerText(st.st_uid, st.st_gid) : QString("Unknown"), "lblOwner");
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    FitToContent(form, {nameField, folderField});
}

void frmFileProperties::FitToContent(QFormLayout* form, const std::vector<QLabel*>& wrapping) {
    // The widest value sets the column, up to a long line; a longer name or folder wraps within it.
    const QFontMetrics metrics(font());
    // Only the value labels are measured, as plain text on one line, with 2 pixels to spare.
    int column = 0;
    for (int row = 0; row < form->rowCount(); ++row)
        if (auto* field = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget()))
            column = std::max(column, metrics.horizontalAdvance(field->text()) + 2);
    column = std::min(column, LongestLine(*this));
    // A wrapping label may settle for a narrower shape, so its minimum width holds it to the
    // column; the other labels never wrap and need no such help.
    for (QLabel* field : wrapping) field->setMinimumWidth(column);
    // Ties the dialog to its layout's size hint, so the user can't resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(TitleWidth(*this));
    adjustSize();
}

QString frmFileProperties::PermissionText(mode_t mode) {
    QString text = S_ISDIR(mode) ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    // Bit 8 is the owner's read bit and picks letters[0], bit 0 is the others' execute bit and
    // picks letters[8]; 0644 thus gives "rw-r--r--" after the leading character.
    for (int bit = 8; bit >= 0; --bit) text += (mode & (1u << bit)) ? QChar(letters[8 - bit]) : QChar('-');
    return text;
}

QString frmFileProperties::SizeText(qint64 bytes) {
    // Numbers keep English separators whatever the user's locale, unlike the dates. 12345 bytes
    // are 12.06 KiB, shown with one decimal as 12.1.
    const QLocale locale(QLocale::English);
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat) + " (" + locale.toString(bytes) + " bytes)";
}

}  // namespace vbk
