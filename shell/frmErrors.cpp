#include "shell/frmErrors.h"

#include "shell/TextConvert.h"

#include <QFont>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>

namespace vbk {

namespace {

// The records end their lines with CR LF; the box breaks lines at LF, and a CR
// left in would show as a stray character.
QString DisplayText(const std::string& records) {
    QString text = ToQt(records);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

frmErrors::frmErrors(QWidget* owner, const std::string& records) : QDialog(owner), text_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("frmErrors"));
    setProperty("windowClass", QStringLiteral("VERBATIK_FRMERRORS"));
    setWindowTitle(QStringLiteral("Errors"));
    // A sizing border and a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(false);

    text_->setObjectName(QStringLiteral("txtErrors"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    text_->setFont(font);
    text_->setPlainText(DisplayText(records));
    text_->moveCursor(QTextCursor::Start);
    text_->setGeometry(0, 0, 607, 283);
    setFocusProxy(text_);
    text_->setFocus();

    ApplyOuterSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kOuterSize.width()) / 2, area.y() + (area.height() - kOuterSize.height()) / 2);
    }
}

// The frame is known only once the window manager has framed the window.
void frmErrors::ApplyOuterSize() {
    const QRect frame = frameGeometry();
    resize(kOuterSize.width() - (frame.width() - width()), kOuterSize.height() - (frame.height() - height()));
}

void frmErrors::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!sized_) {
        sized_ = true;
        if (frameGeometry().size() != kOuterSize) ApplyOuterSize();
    }
    text_->setFocus();
}

void frmErrors::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    text_->setGeometry(0, 0, event->size().width(), event->size().height());
}

void ShowErrorList(QWidget* owner, const std::string& records) {
    frmErrors window(owner, records);
    window.exec();
}

}  // namespace vbk
