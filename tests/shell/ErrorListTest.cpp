// The error list window on Qt's offscreen platform.
#include "shell/frmErrors.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace vbk {
namespace {

// Creates the one QApplication on first use and returns the same one afterwards. Each test calls
// this first, since no widget may be built without it. Qt keeps referring to argc and argv while
// the application lives, so they are static too.
QApplication& App() {
    static int argc = 1;
    static char name[] = "shell_errorlist";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down after main has returned (static
    // destruction) crashed once the clipboard had been used.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Long and without blanks, so that its line is wider than the window and the sideways scrolling
// can be checked.
const std::string kLongPath = "/docs/" + std::string(400, 'x') + "/a.pdf";

// Two records in the form the window receives: lines end in "\r\n", a row of 25 equals signs
// closes each record and an empty line separates them. The error of the first one runs over two
// lines.
std::string Records() {
    const std::string equals(25, '=');
    return "PDF Name: a.pdf\r\nPath: " + kLongPath +
           "\r\nError: Conversion not completed.  An error occurred opening the PDF document.\r\n"
           "Possible causes include: 1) File is not a valid PDF document, 2) Passwords are incorrect.\r\n" +
           equals + "\r\n\r\nPDF Name: b.pdf\r\nPath: /docs/b.pdf\r\nError: x\r\n" + equals + "\r\n";
}

// The records as lines, as a reader sees them.
QString Shown() {
    // The text box hands its text back with "\n" alone, so the expected text is brought to the
    // same form before comparing.
    QString text = QString::fromStdString(Records());
    return text.replace("\r\n", "\n");
}

TEST(frmErrors, IsTheErrorsWindowWithItsName) {
    App();
    frmErrors window(nullptr, Records());
    EXPECT_EQ(window.windowTitle(), "Errors");
    EXPECT_EQ(window.objectName(), "frmErrors");
    EXPECT_EQ(window.property("windowClass").toString(), "VERBATIK_FRMERRORS");
    EXPECT_TRUE(window.isModal());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // A sizing border: the size is not fixed.
    EXPECT_NE(window.minimumSize(), window.maximumSize());
}

TEST(frmErrors, ShowsTheRecordsUnchangedReadOnlyAndUnwrapped) {
    App();
    frmErrors window(nullptr, Records());
    window.show();
    // Lets pending layout and paint events run, so that the scroll bar ranges checked below belong
    // to the shown window.
    QApplication::processEvents();
    QPlainTextEdit* box = window.textBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toPlainText(), Shown());
    EXPECT_FALSE(box->toPlainText().contains('\r'));
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The long path stays one line, reached by scrolling sideways; the view opens at the top.
    EXPECT_EQ(box->blockCount(), Shown().count('\n') + 1);
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    EXPECT_EQ(box->textCursor().position(), 0);
    EXPECT_EQ(window.focusWidget(), box);
}

TEST(frmErrors, OpensAtItsOuterSizeAndTheBoxAlwaysFillsIt) {
    App();
    frmErrors window(nullptr, Records());
    window.show();
    QApplication::processEvents();
    // The constant covers the window frame as well, so it is compared with frameGeometry and not
    // with size().
    EXPECT_EQ(window.frameGeometry().size(), frmErrors::kOuterSize);
    QPlainTextEdit* box = window.textBox();
    // The box has to cover the whole inside of the window, without margins, here and after each
    // resize in the loop.
    EXPECT_EQ(box->geometry(), window.rect());
    for (QSize size : {QSize(40, 30), QSize(900, 700), QSize(300, 120)}) {
        window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(box->geometry(), window.rect()) << size.width() << "x" << size.height();
    }
}

TEST(frmErrors, TypingChangesNothingAndSelectionCopies) {
    App();
    frmErrors window(nullptr, Records());
    window.show();
    QApplication::processEvents();
    QPlainTextEdit* box = window.textBox();
    // Sent straight to the box, so the test does not depend on keyboard focus. In an editable box
    // this key would insert an x, and the Delete that follows would remove a character at the
    // cursor.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(box, &key);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &del);
    EXPECT_EQ(box->toPlainText(), Shown());
    box->selectAll();
    box->copy();
    // The copy must be the complete text, with the long path still on one line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Shown());
}

// ShowErrorList returns only when its window is closed, so the window has to be examined and
// closed from a timer that fires inside that call. What the timer sees is copied into locals,
// which are checked after the call.
TEST(frmErrors, ShowErrorListIsModalOverItsOwnerUntilClosed) {
    App();
    QWidget owner;
    owner.show();
    QString seenText;
    QWidget* seenParent = nullptr;
    bool seenModal = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* window = dynamic_cast<frmErrors*>(QApplication::activeModalWidget());
        // The window may not be up yet; the timer then simply tries again on its next tick.
        if (window == nullptr) return;
        // Stopped before the window is closed, so that the lambda does not run a second time.
        watch.stop();
        seenText = window->textBox()->toPlainText();
        seenParent = window->parentWidget();
        seenModal = window->isModal();
        window->close();
    });
    // Has to be started before the blocking call, or nothing would close the window.
    watch.start(10);
    ShowErrorList(&owner, Records());
    EXPECT_EQ(seenText, Shown());
    EXPECT_EQ(seenParent, &owner);
    EXPECT_TRUE(seenModal);
    // No modal window may be left over once the call has returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace vbk
