/*
 * Drives the Page Range, Word Wrap and About dialogs through their widgets, found by object name,
 * and checks layout, stored values and refusals. For the first two, a small struct keeps the
 * options and scripted prompts beside the dialog, so a test sets options, opens, edits, presses OK
 * and reads the options back. Opening again builds a new dialog over the same options, which shows
 * what the earlier one stored. The dialogs are shown without a nested event loop, so clicks are
 * handled before the next statement runs.
 */
#include "WidgetFixture.h"

#include "shell/frmAbout.h"
#include "shell/frmPageRange.h"
#include "shell/frmWordWrap.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace vbk::shell {
namespace {

using vbk::test::ScriptedPrompts;

template <class W>
W* Find(QWidget& dialog, const char* name) {
    // Reports a missing widget by name and still returns null. An ASSERT cannot stand here,
    // because it returns without a value and this function has one to return.
    W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The dialog writes into options after it has been built, so it works on this very object.
// Declaring the dialog last has it destroyed before the options and prompts it was given.
struct PageRange {
    ConversionOptions options;
    ScriptedPrompts prompts;
    std::unique_ptr<frmPageRange> dialog;

    void open() {
        // Replaces an earlier dialog, along with its result, but leaves options and recorded
        // prompts as they are.
        dialog = std::make_unique<frmPageRange>(nullptr, options, prompts);
        dialog->show();
    }
    QRadioButton* all() { return Find<QRadioButton>(*dialog, "optAll"); }
    QRadioButton* from() { return Find<QRadioButton>(*dialog, "optPagesFrom"); }
    QLineEdit* first() { return Find<QLineEdit>(*dialog, "txtFirstPage"); }
    QLineEdit* last() { return Find<QLineEdit>(*dialog, "txtLastPage"); }
    // click() runs the button's handlers before it returns, so the result, the options and the
    // messages can be checked straight after.
    void ok() { Find<QPushButton>(*dialog, "cmdOK")->click(); }
};

TEST(PageRangeDialog, LayoutAndDefaults) {
    PageRange p;
    p.open();
    EXPECT_EQ(p.dialog->windowTitle(), QStringLiteral("Page Range"));
    // The frame geometry includes the window frame, unlike the geometries in the table below,
    // which are relative to each widget's parent.
    EXPECT_EQ(p.dialog->frameGeometry().size(), QSize(253, 150));
    EXPECT_TRUE(p.all()->isChecked());
    EXPECT_FALSE(p.from()->isChecked());
    EXPECT_EQ(p.first()->text(), QStringLiteral("1"));
    EXPECT_EQ(p.last()->text(), QStringLiteral("1"));
    // With default options the boxes already show 1 but are disabled until the page choice is
    // clicked.
    EXPECT_FALSE(p.first()->isEnabled());
    EXPECT_FALSE(p.last()->isEnabled());
    const std::tuple<const char*, QRect> table[] = {
        {"grpPageRange", {5, 7, 236, 80}},   {"optPagesFrom", {16, 52, 88, 25}}, {"optAll", {16, 27, 192, 25}},
        {"txtFirstPage", {105, 52, 39, 25}}, {"lblTo", {159, 57, 21, 24}},       {"txtLastPage", {184, 52, 39, 25}},
        {"cmdOK", {44, 92, 70, 24}},         {"cmdCancel", {131, 92, 70, 24}},
    };
    for (const auto& [name, rect] : table) EXPECT_EQ(Find<QWidget>(*p.dialog, name)->geometry(), rect) << name;
    EXPECT_TRUE(Find<QPushButton>(*p.dialog, "cmdOK")->isDefault());
}

TEST(PageRangeDialog, AcceptedRanges) {
    struct Case {
        const char* first;
        const char* last;
        int firstPage, lastPage;
    };
    // Equal pages are accepted, so 3 to 3 is one page. The pair 0 and 0 is stored as it is, which
    // is also what choosing all pages stores. The spaces around " 4 " are dropped and leave 4.
    const Case cases[] = {{"3", "3", 3, 3}, {"2", "7", 2, 7}, {"0", "0", 0, 0}, {" 4 ", "12", 4, 12}};
    for (const Case& c : cases) {
        // A fresh set for each case, so that messages and options of one case cannot reach the
        // next.
        PageRange p;
        p.open();
        p.from()->click();
        EXPECT_TRUE(p.first()->isEnabled());
        p.first()->setText(QString::fromLatin1(c.first));
        p.last()->setText(QString::fromLatin1(c.last));
        p.ok();
        EXPECT_EQ(p.dialog->result(), QDialog::Accepted) << c.first;
        EXPECT_FALSE(p.dialog->isVisible());
        EXPECT_EQ(p.options.FirstPage, c.firstPage);
        EXPECT_EQ(p.options.LastPage, c.lastPage);
        EXPECT_TRUE(p.prompts.messages.empty());
    }
}

TEST(PageRangeDialog, RefusedRangesKeepItOpen) {
    struct Case {
        const char* first;
        const char* last;
        const char* message;
        const char* focused;
    };
    const Case cases[] = {
        {"", "3", "Please enter a first page value", "txtFirstPage"},
        {"2", "", "Please enter a last page value", "txtLastPage"},
        {"5", "2", "Last Page value must be greater than First Page value", nullptr},
    };
    for (const Case& c : cases) {
        PageRange p;
        // A stored range makes the dialog open with the page choice checked, so no click is needed
        // here. The values 1 and 9 are in none of the cases, so a refused entry that was stored
        // after all would show in the last two checks.
        p.options.FirstPage = 1;
        p.options.LastPage = 9;
        p.open();
        p.dialog->activateWindow();
        p.first()->setText(QString::fromLatin1(c.first));
        p.last()->setText(QString::fromLatin1(c.last));
        p.ok();
        EXPECT_TRUE(p.dialog->isVisible()) << c.message;
        // Stops before the indexing below if no message was recorded.
        ASSERT_EQ(p.prompts.messages.size(), 1u);
        EXPECT_EQ(p.prompts.messages[0].text, c.message);
        EXPECT_EQ(p.prompts.messages[0].caption, "Invalid Page Range");
        EXPECT_EQ(p.prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(p.prompts.owners[0], p.dialog.get());  // shown above the dialog
        // A null name means that the case makes no claim about the focus. focusWidget() gives the
        // child that holds the focus within the dialog, even when the window is not the active
        // one.
        if (c.focused) {
            EXPECT_EQ(p.dialog->focusWidget(), Find<QWidget>(*p.dialog, c.focused)) << c.message;
        }
        EXPECT_EQ(p.options.FirstPage, 1);
        EXPECT_EQ(p.options.LastPage, 9);
    }
}

TEST(PageRangeDialog, ReopensWithTheRangeAndCancelChangesNothing) {
    PageRange p;
    p.options.FirstPage = 2;
    p.options.LastPage = 7;
    p.open();
    EXPECT_TRUE(p.from()->isChecked());
    EXPECT_FALSE(p.all()->isChecked());
    EXPECT_EQ(p.first()->text(), QStringLiteral("2"));
    EXPECT_EQ(p.last()->text(), QStringLiteral("7"));
    p.first()->setText(QStringLiteral("4"));
    Find<QPushButton>(*p.dialog, "cmdCancel")->click();
    EXPECT_FALSE(p.dialog->isVisible());
    // The 4 typed into the box was dropped: the options change on OK, not while typing.
    EXPECT_EQ(p.options.FirstPage, 2);

    p.open();
    // Escape acts as Cancel here, unlike in the Word Wrap dialog further down.
    QTest::keyClick(p.dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(p.dialog->isVisible());
    EXPECT_EQ(p.dialog->result(), QDialog::Rejected);

    p.open();
    p.all()->click();
    EXPECT_FALSE(p.first()->isEnabled());
    p.ok();
    // Choosing all pages is stored as 0 and 0, which replaces the 2 to 7 from before.
    EXPECT_EQ(p.options.FirstPage, 0);
    EXPECT_EQ(p.options.LastPage, 0);
}

TEST(PageRangeDialog, BoxesTakeDigitsOnly) {
    PageRange p;
    // A stored range opens the dialog with the boxes enabled; a disabled box would take no keys.
    p.options.FirstPage = 1;
    p.options.LastPage = 1;
    p.open();
    p.first()->clear();
    // Typed keys pass through the box's input check one by one, which setText does not do. From
    // "1a-2" the letter and the dash are dropped and "12" remains. The box was cleared first so
    // that its old 1 does not join in.
    QTest::keyClicks(p.first(), QStringLiteral("1a-2"));
    EXPECT_EQ(p.first()->text(), QStringLiteral("12"));
}

// Follows the pattern of PageRange: the dialog writes into options and is declared last, so it is
// destroyed first.
struct WordWrap {
    ConversionOptions options;
    ScriptedPrompts prompts;
    std::unique_ptr<frmWordWrap> dialog;

    void open() {
        dialog = std::make_unique<frmWordWrap>(nullptr, options, prompts);
        dialog->show();
    }
    QRadioButton* on() { return Find<QRadioButton>(*dialog, "optOn"); }
    QRadioButton* off() { return Find<QRadioButton>(*dialog, "optOff"); }
    QLineEdit* box() { return Find<QLineEdit>(*dialog, "txtLineLength"); }
    void ok() { Find<QPushButton>(*dialog, "cmdOK")->click(); }
};

TEST(WordWrapDialog, OffShows79DisabledAndOnTakesIt) {
    WordWrap d;
    d.open();
    EXPECT_EQ(d.dialog->windowTitle(), QStringLiteral("Word Wrap"));
    EXPECT_EQ(d.dialog->frameGeometry().size(), QSize(196, 161));
    EXPECT_TRUE(d.off()->isChecked());
    EXPECT_EQ(d.box()->text(), QStringLiteral("79"));
    EXPECT_FALSE(d.box()->isEnabled());
    d.on()->click();
    EXPECT_TRUE(d.box()->isEnabled());
    d.ok();
    EXPECT_FALSE(d.dialog->isVisible());
    // The 79 offered while wrapping was off becomes a real length once it is turned on. Opening
    // again finds it and checks On; choosing Off then stores 0, the value for no wrapping.
    EXPECT_EQ(d.options.MaxLineLength, 79);

    d.open();
    EXPECT_TRUE(d.on()->isChecked());
    EXPECT_EQ(d.box()->text(), QStringLiteral("79"));
    d.off()->click();
    d.ok();
    EXPECT_EQ(d.options.MaxLineLength, 0);
}

TEST(WordWrapDialog, RefusedLengths) {
    // Blank text, zero and out of range have separate messages. 2147483648 is one above the
    // largest 32 bit signed value. 4294967297 is 2^32 + 1 and 18446744073709551617 is 2^64 + 1, so
    // both would turn into an acceptable 1 if the number were cut to 32 or 64 bits. A negative
    // number gets the range message, not the one for zero.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Enter a line length value"},
        {"  ", "Enter a line length value"},
        {"0", "Enter a line length larger than 0"},
        {"000", "Enter a line length larger than 0"},
        {"2147483648", "Enter a line length from 1 to 2147483647"},
        {"3000000000", "Enter a line length from 1 to 2147483647"},
        {"4294967297", "Enter a line length from 1 to 2147483647"},
        {"99999999999", "Enter a line length from 1 to 2147483647"},
        {"18446744073709551617", "Enter a line length from 1 to 2147483647"},
        {"-5", "Enter a line length from 1 to 2147483647"}};
    for (const auto& [text, message] : cases) {
        WordWrap d;
        // A length above 0 opens the dialog with wrapping on, and 60 differs from the refused
        // entries, so an overwritten option would be noticed.
        d.options.MaxLineLength = 60;
        d.open();
        // With the validator gone, the check made on OK has to refuse the text by itself.
        d.box()->setValidator(nullptr);
        d.box()->setText(QString::fromLatin1(text));
        d.ok();
        EXPECT_TRUE(d.dialog->isVisible()) << text;
        ASSERT_EQ(d.prompts.messages.size(), 1u) << text;
        EXPECT_EQ(d.prompts.messages[0].text, message);
        EXPECT_EQ(d.prompts.messages[0].caption, "Invalid Line Length");
        EXPECT_EQ(d.prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(d.prompts.owners[0], d.dialog.get());
        EXPECT_EQ(d.options.MaxLineLength, 60);
        EXPECT_EQ(d.dialog->focusWidget(), d.box()) << text;
    }
}

TEST(WordWrapDialog, TakesTheLongestLineThereIs) {
    // Leading zeros do not count against the limit: "002147483647" has twelve characters but is
    // still the largest value. Spaces around a number are dropped, so " 1 " gives 1.
    for (const char* text : {"2147483647", "002147483647", " 1 "}) {
        WordWrap d;
        d.open();
        d.on()->click();
        d.box()->setValidator(nullptr);
        d.box()->setText(QString::fromLatin1(text));
        d.ok();
        EXPECT_FALSE(d.dialog->isVisible()) << text;
        EXPECT_TRUE(d.prompts.messages.empty()) << text;
        EXPECT_EQ(d.options.MaxLineLength, std::string_view(text) == " 1 " ? 1 : 2147483647) << text;
    }
}

TEST(WordWrapDialog, EscapeDoesNothing) {
    WordWrap d;
    d.open();
    // QDialog closes on Escape by itself, so the dialog has to hold that back. With a single push
    // button there is also no Cancel to press.
    QTest::keyClick(d.dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(d.dialog->isVisible());
    EXPECT_EQ(d.dialog->findChildren<QPushButton*>().size(), 1);
}

TEST(AboutBox, LabelsAndKeys) {
    EXPECT_EQ(VersionLine(1, 2, 0, 11), "Version: 1.2.0 build 11");
    ScriptedPrompts prompts;
    frmAbout about(nullptr, prompts);
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.frameGeometry().size(), QSize(401, 264));
    EXPECT_EQ(Find<QLabel>(about, "lblTitle")->text(), QStringLiteral("Verbatik"));
    EXPECT_EQ(Find<QLabel>(about, "lblVersion")->text(), QStringLiteral("Version: 1.2.0 build 11"));
    EXPECT_EQ(Find<QLabel>(about, "lblPublisher")->text(), QStringLiteral("Kestrelmoor Software"));
    EXPECT_EQ(Find<QLabel>(about, "lblTitle")->font().pixelSize(), 19);
    EXPECT_EQ(Find<QWidget>(about, "cmdOK")->geometry(), QRect(156, 201, 80, 24));
    // Escape comes first because Return closes the box; the other order would prove nothing about
    // Escape.
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_TRUE(about.isVisible());
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
}

}  // namespace
}  // namespace vbk::shell
