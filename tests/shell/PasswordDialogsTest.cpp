// The Password Settings dialog and the password prompt on Qt's offscreen platform.
#include "core/ErrorNumbers.h"
#include "core/Util.h"
#include "shell/frmPasswordSettings.h"
#include "shell/frmPasswords.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

// Drives the settings dialog and the password prompt as real widgets, found by object name, and
// compares what they show with what they write back to the caller's variables. Most tests build a
// dialog, show() it and act on it directly. ShowPasswordSettings and AskPasswords block until the
// dialog closes, so their tests queue the user's actions with WhenModal first. Message boxes go to
// a ScriptedPrompts, which the error trap test reads back. PrintTo sits in Qt's namespace because
// GoogleTest finds it by argument-dependent lookup; with it a failed comparison prints a QString
// as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vbk {
namespace {

// Looks through children at any depth, so a control inside a group box is found as well. A missing
// name, or one whose widget is not a W, is recorded as a failure, but EXPECT_NE does not leave the
// function and null is still returned.
template <class W>
W* Find(QWidget& dialog, const char* name) {
    W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Acts on the modal dialog D once its exec() runs; a dialog of another kind is closed.
template <class D>
void WhenModal(std::function<void(D&)> act) {
    // A zero timer fires only when an event loop next runs, which here is the dialog's own exec().
    // WhenModal must therefore be called before the blocking call. The lambda holds a copy of act,
    // because WhenModal has returned by the time it runs.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = dynamic_cast<D*>(modal)) {
            act(*dialog);
        } else {
            ADD_FAILURE() << "no modal dialog of the expected kind";
            // Without this the unexpected dialog's exec() would never return and the test would
            // hang instead of failing.
            if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
        }
    });
}

// The outer size includes the window frame, so it is compared with frameGeometry() and not with
// size(). Equal minimum and maximum sizes are how Qt expresses a window that cannot be resized.
void ExpectFixedCentredFrame(QWidget& dialog, QSize outer) {
    EXPECT_EQ(dialog.frameGeometry().size(), outer);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_TRUE(dialog.isModal());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The Manhattan length adds the horizontal and vertical offsets, so 2 allows one pixel each
    // way for the rounding of halves, as with a width of 317.
    EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

// Key presses carrying each character, as a keyboard would send them.
void Type(QLineEdit* box, const QString& text) {
    // The line edit inserts the event's text, so the key code can stay unknown. Characters go in
    // at the cursor and add to what the box holds; setText is used where the content must be
    // replaced. Events go straight to the box, whether or not it has the focus.
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// What a control shows: a button's or label's text, a box's content, a group's title.
QString TextOf(QWidget* w) {
    // QAbstractButton covers push buttons, radio buttons and check boxes alike.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* box = qobject_cast<QLineEdit*>(w)) return box->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    // Differs from the empty string on purpose of comparison: a table row that expects "" must
    // still fail for a kind of widget not handled above.
    return "<no text>";
}

// QLineEdit stops at 32767 characters by default, so the largest int is found only if the dialog
// raises the limit itself.
void ExpectMaskedWithoutLimit(QLineEdit* box) {
    EXPECT_EQ(box->echoMode(), QLineEdit::Password) << box->objectName().toStdString();
    EXPECT_EQ(box->maxLength(), std::numeric_limits<int>::max()) << box->objectName().toStdString();
}

// ---- Password Settings ------------------------------------------------------------

struct Settings {
    // Handed to the dialog in open() and read back by the tests after OK or Cancel. Declared
    // before dialog, as prompts is, so that both outlive it: members are destroyed in reverse
    // order.
    ConversionOptions options;
    test::ScriptedPrompts prompts;
    // Null until open() runs; the accessors below dereference it, so open() has to come first.
    std::unique_ptr<frmPasswordSettings> dialog;

    // Fills the options without building the dialog, which lets a test copy them before anything
    // can touch them.
    Settings(std::int32_t prompt, const std::string& owner, const std::string& user) {
        options.PromptForPasswords = prompt;
        options.MasterOwnerPassword = owner;
        options.MasterUserPassword = user;
    }
    void open() {
        // Shown with show() and not exec(), so control returns to the test at once, and the dialog
        // object stays alive after closing for result() to be read.
        dialog = std::make_unique<frmPasswordSettings>(nullptr, options, prompts);
        dialog->show();
    }
    QRadioButton* prompt() { return Find<QRadioButton>(*dialog, "optPromptForPassword0"); }
    QRadioButton* sameForAll() { return Find<QRadioButton>(*dialog, "optPromptForPassword1"); }
    QLineEdit* owner() { return Find<QLineEdit>(*dialog, "txtOwnerPassword"); }
    QLineEdit* user() { return Find<QLineEdit>(*dialog, "txtUserPassword"); }
    void ok() { Find<QPushButton>(*dialog, "cmdOK")->click(); }
    void cancel() { Find<QPushButton>(*dialog, "cmdCancel")->click(); }

    // Both boxes and both labels enabled, or all four disabled.
    void expectBoxes(bool enabled, const QString& owner, const QString& user) {
        for (const char* name : {"lblOwnerPassword", "txtOwnerPassword", "lblUserPassword", "txtUserPassword"})
            EXPECT_EQ(Find<QWidget>(*dialog, name)->isEnabled(), enabled) << name;
        // The parameters hide the methods of the same name, hence this->.
        EXPECT_EQ(this->owner()->text(), owner);
        EXPECT_EQ(this->user()->text(), user);
    }
};

TEST(PasswordSettings, Layout) {
    Settings s(1, "", "");
    s.open();
    EXPECT_EQ(s.dialog->windowTitle(), "Password Settings");
    EXPECT_EQ(s.dialog->property("windowClass").toString(), "VERBATIK_FRMPASSWORDSETTINGS");
    ExpectFixedCentredFrame(*s.dialog, {317, 189});
    // Rectangles are x, y, width and height relative to each control's parent. For example cmdOK
    // covers 71 up to 151, and cmdCancel starts at 157, leaving a gap of 6.
    const std::tuple<const char*, QRect, QString> table[] = {
        {"fraPasswordSettings", {4, 0, 300, 127}, ""},
        {"optPromptForPassword0", {16, 13, 280, 24}, "Prompt for passwords when a PDF requires"},
        {"optPromptForPassword1", {16, 37, 280, 24}, "Use same passwords for all PDFs that require them"},
        {"lblOwnerPassword", {32, 68, 95, 24}, "Owner Password:"},
        {"txtOwnerPassword", {129, 65, 166, 24}, ""},
        {"lblUserPassword", {32, 95, 95, 24}, "User Password:"},
        {"txtUserPassword", {129, 93, 166, 24}, ""},
        {"cmdOK", {71, 131, 80, 24}, "OK"},
        {"cmdCancel", {157, 131, 80, 24}, "Cancel"},
    };
    for (const auto& [name, rect, text] : table) {
        QWidget* w = Find<QWidget>(*s.dialog, name);
        EXPECT_EQ(w->geometry(), rect) << name;
        // family() returns the family that was asked for, not the one substituted for it, so this
        // holds on a machine without Tahoma.
        EXPECT_EQ(w->font().family(), "Tahoma") << name;
        EXPECT_EQ(TextOf(w), text) << name;
    }
    EXPECT_TRUE(Find<QPushButton>(*s.dialog, "cmdOK")->isDefault());
    ExpectMaskedWithoutLimit(s.owner());
    ExpectMaskedWithoutLimit(s.user());
}

TEST(PasswordSettings, OpensInTheStoredMode) {
    struct Case {
        const char* name;
        std::int32_t prompt;
        bool promptChecked;
        bool boxesEnabled;
        QString owner, user;
    };
    // Masters left in the file while prompting are not shown.
    const Case cases[] = {
        {"prompt", 1, true, false, "", ""},
        {"prompt_any_non_zero", -3, true, false, "", ""},
        {"same_for_all", 0, false, true, " own ", QString::fromUtf8("p\xC3\xA4ss")},
    };
    // Each case stores the same two passwords, so differences in what is shown come from the mode
    // alone. The blanks around " own " must appear as stored; trimming belongs to OK.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s(c.prompt, " own ", "p\xC3\xA4ss");
        s.open();
        EXPECT_EQ(s.prompt()->isChecked(), c.promptChecked);
        EXPECT_EQ(s.sameForAll()->isChecked(), !c.promptChecked);
        s.expectBoxes(c.boxesEnabled, c.owner, c.user);
    }
}

TEST(PasswordSettings, SwitchingModesEnablesOrEmptiesTheBoxes) {
    Settings s(1, "", "");
    s.open();
    s.sameForAll()->click();
    s.expectBoxes(true, "", "");
    Type(s.owner(), "abc");
    Type(s.user(), "def");
    // Going back to prompting discards the typed text, so the next switch finds empty boxes and
    // not "abc" and "def".
    s.prompt()->click();
    s.expectBoxes(false, "", "");
    s.sameForAll()->click();
    s.expectBoxes(true, "", "");
    // A click on the checked button keeps what the boxes hold.
    Type(s.owner(), "kept");
    // Qt emits clicked() again here but not toggled(), so emptying the boxes on every click would
    // lose "kept".
    s.sameForAll()->click();
    s.expectBoxes(true, "kept", "");
}

TEST(PasswordSettings, OkStoresTheMode) {
    struct Case {
        const char* name;
        std::int32_t prompt;  // when opened, masters "old owner" and "old user"
        bool chooseSameForAll;
        QString ownerTyped, userTyped;  // replace the boxes' text when the boxes are used
        std::int32_t promptAfter;
        std::string ownerAfter, userAfter;
    };
    // Trimming takes the ends only: "  u s  " becomes "u s". The mode is stored as 0 or 1 whatever
    // was read, so an untouched 7 comes back as 1, and storing 1 also clears both masters.
    const Case cases[] = {
        {"padded_become_trimmed", 1, true, "  secret  ", "  u s  ", 0, "secret", "u s"},
        {"non_ascii_kept", 1, true, QString::fromUtf8(" p\xC3\xA4sswort"), "", 0, "p\xC3\xA4sswort", ""},
        {"both_may_be_empty", 0, true, "   ", "", 0, "", ""},
        {"kept_as_they_were", 0, true, "old owner", "old user", 0, "old owner", "old user"},
        {"back_to_prompt_empties_masters", 0, false, "", "", 1, "", ""},
        {"prompt_stays_prompt", 7, false, "", "", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s(c.prompt, "old owner", "old user");
        s.open();
        if (c.chooseSameForAll) {
            // Where the dialog opened with 0 this button is already checked and the boxes hold the
            // old masters, so setText is needed to replace them.
            s.sameForAll()->click();
            s.owner()->setText(c.ownerTyped);
            s.user()->setText(c.userTyped);
        } else {
            s.prompt()->click();
        }
        s.ok();
        EXPECT_EQ(s.dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(s.dialog->isVisible());
        EXPECT_EQ(s.options.PromptForPasswords, c.promptAfter);
        EXPECT_EQ(s.options.MasterOwnerPassword, c.ownerAfter);
        EXPECT_EQ(s.options.MasterUserPassword, c.userAfter);
    }
}

// Runs both changes from both modes with both ways of closing, eight runs in all. Starting from 0,
// the second change empties the boxes, and even that must not reach the options.
TEST(PasswordSettings, CancelChangesNothing) {
    const std::function<void(Settings&)> changes[] = {
        [](Settings& s) {
            s.sameForAll()->click();
            s.owner()->setText("new");
        },
        [](Settings& s) { s.prompt()->click(); },
    };
    for (std::int32_t prompt : {0, 1}) {
        for (const auto& change : changes) {
            for (bool escape : {false, true}) {
                Settings s(prompt, "owner", "user");
                // Copied before open(), so a change made by merely opening the dialog would be
                // caught too.
                const ConversionOptions before = s.options;
                s.open();
                change(s);
                if (escape)
                    QTest::keyClick(s.dialog.get(), Qt::Key_Escape);
                else
                    s.cancel();
                // This is the check that proves the dialog closed: Rejected is 0, which result()
                // also gives for a dialog not yet finished.
                EXPECT_FALSE(s.dialog->isVisible());
                EXPECT_EQ(s.dialog->result(), QDialog::Rejected);
                EXPECT_EQ(s.options, before) << prompt << " " << escape;
            }
        }
    }
}

TEST(PasswordSettings, ShowPasswordSettingsIsModalAndAppliesOk) {
    ConversionOptions options;
    options.PromptForPasswords = 1;
    WhenModal<frmPasswordSettings>([](frmPasswordSettings& d) {
        ExpectFixedCentredFrame(d, {317, 189});
        Find<QRadioButton>(d, "optPromptForPassword1")->click();
        Type(Find<QLineEdit>(d, "txtOwnerPassword"), "  owner ");
        QTest::keyClick(&d, Qt::Key_Return);  // OK is the default button
    });
    test::ScriptedPrompts prompts;
    // Blocks until the queued lambda presses Return, so the checks below see the final options. "
    // owner " arrives trimmed, and the untouched user box gives an empty master.
    ShowPasswordSettings(nullptr, options, prompts);
    EXPECT_EQ(options.PromptForPasswords, 0);
    EXPECT_EQ(options.MasterOwnerPassword, "owner");
    EXPECT_EQ(options.MasterUserPassword, "");
}

// ---- the prompt -----------------------------------------------------------------------

struct Prompted {
    // The starting values differ from what the tests type, so both a missing write after OK and an
    // unwanted one after Cancel show up.
    std::int32_t prompt = 1;
    std::string owner = "earlier owner";
    std::string user = "earlier user";
    test::ScriptedPrompts prompts;
};

TEST(PasswordPrompt, Layout) {
    Prompted p;
    frmPasswords dialog(nullptr, "Enter the passwords for a.pdf", p.prompt, p.owner, p.user, p.prompts);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "PDF Passwords");
    EXPECT_EQ(dialog.property("windowClass").toString(), "VERBATIK_FRMPASSWORDS");
    ExpectFixedCentredFrame(dialog, {312, 183});
    const std::tuple<const char*, QRect, QString> table[] = {
        {"lblMessage", {12, 4, 294, 27}, "Enter the passwords for a.pdf"},
        {"fraPasswords", {6, 28, 294, 72}, ""},
        {"lblOwnerPassword", {12, 44, 95, 24}, "Owner Password:"},
        {"txtOwnerPassword", {113, 41, 177, 24}, ""},
        {"lblUserPassword", {12, 72, 95, 24}, "User Password:"},
        {"txtUserPassword", {113, 68, 177, 24}, ""},
        {"chkPromptForPasswords", {12, 104, 138, 16}, "Prompt for Passwords?"},
        {"cmdOK", {71, 124, 80, 24}, "OK"},
        {"cmdCancel", {157, 124, 80, 24}, "Cancel"},
    };
    for (const auto& [name, rect, text] : table) {
        QWidget* w = Find<QWidget>(dialog, name);
        EXPECT_EQ(w->geometry(), rect) << name;
        EXPECT_EQ(w->font().family(), "Tahoma") << name;
        EXPECT_EQ(TextOf(w), text) << name;
    }
    EXPECT_TRUE(Find<QPushButton>(dialog, "cmdOK")->isDefault());
    ExpectMaskedWithoutLimit(Find<QLineEdit>(dialog, "txtOwnerPassword"));
    ExpectMaskedWithoutLimit(Find<QLineEdit>(dialog, "txtUserPassword"));
    // focusWidget() names the child that has, or would get, the focus within the dialog, so it
    // does not depend on the window being active.
    EXPECT_EQ(dialog.focusWidget(), Find<QWidget>(dialog, "chkPromptForPasswords"));
}

TEST(PasswordPrompt, OpensWithTheTextAndTheMode) {
    struct Case {
        std::string text;
        std::int32_t prompt;
        QString shown;
        bool checked;
    };
    // An empty text falls back to "Enter Passwords", and any non-zero mode, such as -1, checks the
    // box.
    const Case cases[] = {
        {"", 1, "Enter Passwords", true},
        {"Enter the passwords for <b>x</b> & y.pdf", 0, "Enter the passwords for <b>x</b> & y.pdf", false},
        {"Enter the passwords for \xC3\xBC.pdf", -1, QString::fromUtf8("Enter the passwords for \xC3\xBC.pdf"), true},
    };
    for (const Case& c : cases) {
        Prompted p;
        p.prompt = c.prompt;
        frmPasswords dialog(nullptr, c.text, p.prompt, p.owner, p.user, p.prompts);
        auto* message = Find<QLabel>(dialog, "lblMessage");
        EXPECT_EQ(message->text(), c.shown);
        // text() returns the raw string in any format, so only this check shows that <b> is
        // displayed literally; Qt's default AutoText would render it as bold.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(Find<QCheckBox>(dialog, "chkPromptForPasswords")->isChecked(), c.checked) << c.text;
        EXPECT_EQ(p.prompt, c.prompt) << "opening changes nothing";
    }
}

TEST(PasswordPrompt, AnswersAsTheUserClosesIt) {
    struct Case {
        const char* name;
        const char* ownerTyped;
        const char* userTyped;
        int checkBoxClicks;
        int closeKey;  // 0: a click on cmdOK or cmdCancel
        bool ok;
        bool answer;
        std::int32_t promptAfter;
        std::string ownerAfter, userAfter;
    };
    // Unlike the settings dialog, the prompt keeps blanks: " lead" stays " lead". The check box is
    // independent of how the dialog closes: one click and Cancel leave the mode at 0 while both
    // passwords keep their earlier values. Two clicks go from 1 to 0 and back to 1.
    const Case cases[] = {
        {"ok_keeps_blanks", " lead", "trail  ", 0, 0, true, true, 1, " lead", "trail  "},
        {"ok_non_ascii", "\xC3\xA4", "", 0, 0, true, true, 1, "\xC3\xA4", ""},
        {"return_is_ok", "o", "u", 0, Qt::Key_Return, true, true, 1, "o", "u"},
        {"unchecked_then_ok", "o", "u", 1, 0, true, true, 0, "o", "u"},
        {"cancel_leaves_passwords", "o", "u", 0, 0, false, false, 1, "earlier owner", "earlier user"},
        {"unchecked_then_cancel_stays_off", "o", "u", 1, 0, false, false, 0, "earlier owner", "earlier user"},
        {"unchecked_and_checked_again", "", "", 2, Qt::Key_Escape, false, false, 1, "earlier owner", "earlier user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompted p;
        // Capturing by reference works because AskPasswords runs the lambda before it returns,
        // while p and c still exist.
        WhenModal<frmPasswords>([&](frmPasswords& d) {
            ExpectFixedCentredFrame(d, {312, 183});
            // Type adds to the existing content, so the exact results after OK also show that the
            // boxes open empty and not with the earlier passwords.
            Type(Find<QLineEdit>(d, "txtOwnerPassword"), QString::fromUtf8(c.ownerTyped));
            Type(Find<QLineEdit>(d, "txtUserPassword"), QString::fromUtf8(c.userTyped));
            auto* check = Find<QCheckBox>(d, "chkPromptForPasswords");
            for (int i = 0; i < c.checkBoxClicks; ++i) {
                QTest::mouseClick(check, Qt::LeftButton);
                // Read while the dialog is still open, so the new mode cannot have come from OK.
                EXPECT_EQ(p.prompt, check->isChecked() ? 1 : 0) << "written at once";
            }
            if (c.closeKey)
                QTest::keyClick(&d, static_cast<Qt::Key>(c.closeKey));
            else
                Find<QPushButton>(d, c.ok ? "cmdOK" : "cmdCancel")->click();
        });
        EXPECT_EQ(AskPasswords(nullptr, "Enter the passwords for a.pdf", p.prompt, p.owner, p.user, p.prompts),
                  c.answer);
        EXPECT_EQ(p.prompt, c.promptAfter);
        EXPECT_EQ(p.owner, c.ownerAfter);
        EXPECT_EQ(p.user, c.userAfter);
    }
}

// ---- the error trap ---------------------------------------------------------------------

struct TrapProbe : shell::FixedDialog {
    using FixedDialog::errors;
    using FixedDialog::FixedDialog;
};

// A failing handler's error box is the dialog's own: shown above it, which stays open.
TEST(DialogFrame, AFailingHandlerIsReportedOverTheDialogAndTheDialogStaysOpen) {
    test::ScriptedPrompts prompts;
    TrapProbe probe(nullptr, "probe", "VERBATIK_PROBE", "Probe", {200, 100}, prompts);
    probe.show();
    // errors() can be called from here because TrapProbe re-declares it as public. The exception
    // must end inside Trap; if it escaped, the test would fail at this line.
    Trap(probe.errors(), "FRMPASSWORDS_CMDOK_BN_CLICKED", [] { throw NumberedError(53); });
    // A handler that does not throw must add no message, which is why exactly one is expected
    // below.
    Trap(probe.errors(), "FRMPASSWORDS_WM_CREATE", [] {});
    // ASSERT stops the test here, since the lines below index the first message.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, ErrorBoxText(53, "File not found", "FRMPASSWORDS_CMDOK_BN_CLICKED"));
    EXPECT_EQ(prompts.messages[0].caption, kErrorBoxCaption);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(prompts.owners[0], &probe);
    EXPECT_TRUE(probe.isVisible());
}

}  // namespace
}  // namespace vbk

namespace {

// Set by main to the handler that was installed before QuietOffscreen, which passes on what it
// does not drop.
QtMessageHandler standardHandler = nullptr;

// The offscreen platform reports every window operation it lacks; other messages still show.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
    if (standardHandler) standardHandler(type, context, message);
}

}  // namespace

// The application lives on main's stack, so it goes before Qt's own statics.
int main(int argc, char** argv) {
    // Has to exist before any widget is created. It takes Qt's own options out of argv, and
    // InitGoogleTest then removes its own from what is left.
    QApplication app(argc, argv);
    standardHandler = qInstallMessageHandler(QuietOffscreen);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
