// What a screen reader meets: every control the keyboard can reach has a name,
// labels name their boxes, and an empty list shows the focus.
#include "WidgetFixture.h"

#include "shell/CommandIds.h"
#include "shell/frmOpenWith.h"
#include "shell/frmPageRange.h"
#include "shell/frmPasswordSettings.h"
#include "shell/frmPasswords.h"
#include "shell/frmWebPDF.h"
#include "shell/frmWordWrap.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace vbk::shell {
namespace {

using test::Harness;
using vbk::test::ScriptedPrompts;

// An object without an accessible interface gives an empty name here, so Unnamed reports it like a
// control whose name is blank.
QString NameOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Every control of window that takes the keyboard focus, and has no name for a screen reader.
QStringList Unnamed(QWidget& window) {
    QStringList unnamed;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // isHidden is true for a child hidden itself, not for one whose window has yet to be
        // shown, so the check also works before show(). A control with a focus proxy hands the
        // focus on to another widget, so it needs no name of its own.
        if (child->focusPolicy() == Qt::NoFocus || child->isHidden() || child->focusProxy() != nullptr) continue;
        if (child->parentWidget() != nullptr && qobject_cast<QAbstractScrollArea*>(child->parentWidget()) &&
            child == static_cast<QAbstractScrollArea*>(child->parentWidget())->viewport())
            continue;  // a list's inside is the list
        // A name made of spaces counts as missing. The object name and class go into the list so
        // that a failed comparison prints which control it was.
        if (NameOf(child).trimmed().isEmpty())
            unnamed << child->objectName() + " (" + child->metaObject()->className() + ")";
    }
    return unnamed;
}

TEST(Accessibility, TheMainWindowNamesEveryControl) {
    Harness s;
    auto w = s.window();
    const std::pair<int, const char*> pictures[] = {
        {IDC_IBTNADDFILE, "Add a PDF to the list"},
        {IDC_IBTNREMOVEFILE, "Remove selected PDF from list"},
        {IDC_IBTNVIEWPDF, "View selected PDF"},
        {IDC_IBTNCLEARTEXTFILESLIST, "Clear text files list"},
        {IDC_IBTNVIEWTEXTFILE, "View selected text file"},
        {IDC_IBTNSELECTDESTFOLDER, "Select destination folder"},
    };
    for (const auto& [id, name] : pictures) EXPECT_EQ(NameOf(w->control(id)), name) << id;
    EXPECT_EQ(NameOf(w->control(IDC_LSTPDFDOCUMENTS)), "PDF Documents");
    EXPECT_EQ(NameOf(w->control(IDC_LSTTEXTFILES)), "Text Files");
    // The checks above pin the wording of known controls; this one also catches a focusable
    // control that is in neither the table nor the two list checks.
    EXPECT_EQ(Unnamed(*w), QStringList());
}

TEST(Accessibility, LabelsNameTheirBoxes) {
    ScriptedPrompts prompts;
    ConversionOptions options;
    std::int32_t prompt = 1;
    std::string owner, user;
    // Declared after the options, passwords and prompts handed to the dialogs, so the dialogs are
    // destroyed before them.
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(
        std::make_unique<frmPasswords>(nullptr, "Enter the passwords for a.pdf", prompt, owner, user, prompts));
    dialogs.push_back(std::make_unique<frmPasswordSettings>(nullptr, options, prompts));
    dialogs.push_back(std::make_unique<frmWordWrap>(nullptr, options, prompts));
    dialogs.push_back(std::make_unique<frmPageRange>(nullptr, options, prompts));
    dialogs.push_back(std::make_unique<frmWebPDF>(nullptr, prompts));
    dialogs.push_back(std::make_unique<frmOpenWith>(nullptr, "/d/a.pdf", std::vector<DesktopApplication>{}, prompts));
    const std::pair<const char*, const char*> boxes[] = {
        {"txtOwnerPassword", "Owner Password:"}, {"txtUserPassword", "User Password:"},
        {"txtLineLength", "Line Length:"},       {"txtURL", "PDF URL:"},
        {"txtProgram", "Other program:"},
    };
    for (auto& dialog : dialogs) {
        dialog->show();
        for (const auto& [box, label] : boxes) {
            auto* field = dialog->findChild<QLineEdit*>(box);
            // The whole table is tried on each dialog, so a box that belongs to another dialog is
            // simply not found. The page range boxes, txtFirstPage and txtLastPage, are not in the
            // table and rest on the Unnamed check below.
            if (field == nullptr) continue;
            EXPECT_EQ(NameOf(field), label) << dialog->objectName().toStdString() << " " << box;
        }
        EXPECT_EQ(Unnamed(*dialog), QStringList()) << dialog->objectName().toStdString();
    }
}

// With nothing in it a list has no entry to mark: it marks itself while it has the focus.
TEST(Accessibility, AnEmptyListShowsTheFocus) {
    Harness s;
    auto w = s.window();
    w->show();
    auto* list = static_cast<QListWidget*>(w->control(IDC_LSTTEXTFILES));
    ASSERT_EQ(list->count(), 0);
    // The picture without focus has to be taken before setFocus, as it is the baseline for the
    // comparison at the end.
    const QImage unfocused = list->grab().toImage();
    list->setFocus();
    QApplication::processEvents();
    // Without this stop, two equal pictures could mean that the focus did not arrive rather than
    // that the list does not draw it.
    ASSERT_TRUE(list->hasFocus());
    const QImage focused = list->grab().toImage();
    EXPECT_NE(focused, unfocused);
}

}  // namespace
}  // namespace vbk::shell
