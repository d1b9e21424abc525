// The Add Web-based PDF dialog on Qt's offscreen platform.
#include "jobs/WebDocuments.h"
#include "shell/frmWebPDF.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vbk::test {
namespace {

// Creates the application on the first call and returns the same one afterwards, so tests can run
// singly or in any order. The arguments are static because QApplication keeps references to them
// for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "shell_webui";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// W may be a base class: the layout table asks for QWidget to treat labels, boxes and buttons
// alike. A miss is recorded under its name and null is returned.
template <class W>
W* Find(QWidget& dialog, const char* name) {
    W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

struct WebPdf {
    ScriptedPrompts prompts;
    // An alias for the list inside prompts, not a copy, so it must be declared after prompts, and
    // messages recorded later are visible through it.
    std::vector<shell::MessageRequest>& messages = prompts.messages;
    std::unique_ptr<frmWebPDF> dialog;

    void open() {
        App();
        dialog = std::make_unique<frmWebPDF>(nullptr, prompts);
        dialog->show();
        // Activation and focus changes arrive as events; processing them here lets the tests start
        // from a settled dialog.
        dialog->activateWindow();
        QApplication::processEvents();
    }
    QLineEdit* box() { return Find<QLineEdit>(*dialog, "txtURL"); }
    void ok() { Find<QPushButton>(*dialog, "cmdOK")->click(); }
};

TEST(frmWebPDF, LayoutAndDefaults) {
    WebPdf w;
    w.open();
    EXPECT_EQ(w.dialog->windowTitle(), "Add Web-based PDF");
    EXPECT_EQ(w.dialog->frameGeometry().size(), QSize(374, 131));
    EXPECT_EQ(w.dialog->minimumSize(), w.dialog->maximumSize());
    EXPECT_FALSE(w.dialog->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(w.dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.box()->text(), "http://");
    EXPECT_EQ(w.dialog->focusWidget(), w.box());
    EXPECT_TRUE(Find<QPushButton>(*w.dialog, "cmdOK")->isDefault());
    EXPECT_EQ(Find<QLabel>(*w.dialog, "lblPrompt")->text(),
              "Enter the URL to the PDF document.  (Must begin with HTTP:// or HTTPS://)");
    EXPECT_EQ(Find<QLabel>(*w.dialog, "lblURL")->text(), "PDF URL:");
    EXPECT_EQ(Find<QPushButton>(*w.dialog, "cmdCancel")->text(), "Cancel");
    const std::pair<const char*, QRect> table[] = {
        {"lblPrompt", {12, 8, 343, 27}}, {"lblURL", {12, 48, 65, 24}},     {"txtURL", {80, 45, 282, 24}},
        {"cmdOK", {101, 78, 80, 24}},    {"cmdCancel", {187, 78, 80, 24}},
    };
    for (const auto& [name, rect] : table) {
        auto* control = Find<QWidget>(*w.dialog, name);
        EXPECT_EQ(control->geometry(), rect) << name;
        EXPECT_EQ(control->font().family(), "Tahoma") << name;
    }
}

TEST(frmWebPDF, RefusalsKeepItOpenWithTheFocusInTheBox) {
    // One input for each refusal text. The blanks count as no address at all, and "http:/" is one
    // slash short of the required beginning.
    const std::pair<const char*, const char*> cases[] = {
        {"   ", "Please enter a URL"},
        {"http:/", "Please enter a valid URL that begins with HTTP:// or HTTPS://"},
        {"ftp://example.org/a.pdf", "URL must begin with HTTP:// or HTTPS://"},
    };
    for (const auto& [typed, message] : cases) {
        WebPdf w;
        w.open();
        w.box()->setText(typed);
        // The box has the focus from opening, so it is moved away first; otherwise the focus check
        // below would pass even if the refusal did not move it back.
        Find<QPushButton>(*w.dialog, "cmdOK")->setFocus();
        w.ok();
        EXPECT_TRUE(w.dialog->isVisible()) << typed;
        ASSERT_EQ(w.messages.size(), 1u) << typed;
        EXPECT_EQ(w.messages[0].text, message);
        EXPECT_EQ(w.messages[0].caption, "Invalid URL");
        EXPECT_EQ(w.messages[0].icon, MessageIcon::Warning);
        // The dialog's own box, shown above it: without an owner it would open behind it, blocked.
        EXPECT_EQ(w.prompts.owners[0], w.dialog.get()) << typed;
        EXPECT_EQ(w.dialog->focusWidget(), w.box()) << typed;
        // A refused text must not be kept as the address.
        EXPECT_EQ(w.dialog->WebPDFAddress(), "");
    }
}

TEST(frmWebPDF, OkTakesTheTrimmedAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTP://Example.org/a.PDF  ", "HTTP://Example.org/a.PDF"},
        {"https://example.org/b.pdf", "https://example.org/b.pdf"},
        {"http://", "http://"},
    };
    for (const auto& [typed, address] : cases) {
        WebPdf w;
        w.open();
        w.box()->setText(typed);
        w.ok();
        EXPECT_EQ(w.dialog->result(), QDialog::Accepted) << typed;
        EXPECT_FALSE(w.dialog->isVisible());
        EXPECT_EQ(w.dialog->WebPDFAddress(), address);
        EXPECT_TRUE(w.messages.empty());
    }
}

// Runs act on the modal dialog once it is open.
void WhenOpen(std::function<void(QWidget&)> act) {
    // Fires once the dialog's own event loop runs, so WhenOpen has to be called before
    // AskWebAddress, which blocks until act closes the dialog.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A failed ASSERT returns from the lambda alone, so act is never given a null dialog.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST(AskWebAddress, AnswersTheAcceptedAddress) {
    App();
    WhenOpen([](QWidget& dialog) {
        Find<QLineEdit>(dialog, "txtURL")->setText("  HTTP://Example.org/a.PDF  ");
        Find<QPushButton>(dialog, "cmdOK")->click();
    });
    ScriptedPrompts prompts;
    EXPECT_EQ(AskWebAddress(nullptr, prompts), std::optional<std::string>("HTTP://Example.org/a.PDF"));
}

TEST(AskWebAddress, CancelAnswersNothing) {
    App();
    WhenOpen([](QWidget& dialog) {
        // An address that OK would accept, so the empty answer can only come from Cancel.
        Find<QLineEdit>(dialog, "txtURL")->setText("http://example.org/a.pdf");
        Find<QPushButton>(dialog, "cmdCancel")->click();
    });
    ScriptedPrompts prompts;
    EXPECT_EQ(AskWebAddress(nullptr, prompts), std::nullopt);
}

}  // namespace
}  // namespace vbk::test
