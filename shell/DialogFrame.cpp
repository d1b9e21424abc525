/*
 * Provides the modal frame shared by small dialogs and holds its outer size, decoration included,
 * at the requested value. The constructor sizes and centres the window before its frame is known,
 * and showEvent corrects the size afterwards. Key presses are filtered by an Escape flag, and
 * trapped errors go to the prompts with the dialog as owner.
 */
#include "shell/DialogFrame.h"

#include "shell/Prompts.h"
#include "shell/TextConvert.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <cstdint>
#include <limits>

namespace vbk {

// The box has no parent yet, so the caller owns it until it is placed in a window.
QLineEdit* PasswordBox() {
    auto* box = new QLineEdit;
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

}  // namespace vbk

namespace vbk::shell {

QFont DialogFont(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

QMargins FrameMargins(const QWidget& widget) {
    const QRect frame = widget.frameGeometry();
    const QRect inner = widget.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// An outer size of 400x300 with margins of 4 left, 24 top, 4 right and 4 bottom gives a client
// size of 392x272.
QSize ClientSizeFor(const QWidget& widget, QSize outer) {
    const QMargins m = FrameMargins(widget);
    return QSize(outer.width() - m.left() - m.right(), outer.height() - m.top() - m.bottom());
}

FixedDialog::FixedDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
                         bool resizable, Prompts& prompts)
    : QDialog(owner), outer_(outer), resizable_(resizable), prompts_(prompts) {
    setObjectName(QString::fromLatin1(name));
    setProperty("windowClass", QString::fromLatin1(windowClass));
    setWindowTitle(QString::fromLatin1(caption));
    // A caption without system menu, hence no close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!resizable) flags |= Qt::Tool;
    setWindowFlags(flags);
    setModal(true);
    setSizeGripEnabled(false);
    ApplyOuterSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Uses the outer size, as the frame is not known yet: on a 1920x1080 screen at the origin,
        // a 400x300 dialog goes to 760, 390.
        move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
}

// Dialogs built through the other constructor ignore Escape until setEscapeCancels is called.
FixedDialog::FixedDialog(QWidget* owner, const char* name, const char* windowClass, const char* caption, QSize outer,
                         Prompts& prompts)
    : FixedDialog(owner, name, windowClass, caption, outer, false, prompts) {
    setFont(DialogFont());
    escapeCancels_ = true;
}

void FixedDialog::ApplyOuterSize() {
    const QSize inner = ClientSizeFor(*this, outer_);
    if (resizable_)
        resize(inner);
    else
        setFixedSize(inner);
}

void FixedDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Before framing the margins are zero, so the client area got the full outer size and the
    // frame then made the window too large. Once the margins are known, applying the size again
    // takes them off.
    if (frameGeometry().size() != outer_) ApplyOuterSize();
}

void FixedDialog::keyPressEvent(QKeyEvent* event) {
    // Swallowing the key here matters because QDialog would otherwise reject the dialog on Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !escapeCancels_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::reportError(int number, const std::string& message, const std::string& location) {
    ShowErrorBox(prompts_, this, number, message, location);
}

}  // namespace vbk::shell
