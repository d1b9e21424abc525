/*
 * Edits the page range held in the caller's ConversionOptions, where a first and last page of 0
 * stand for all pages. The constructor builds the controls and OnCreate then fills them from the
 * options. Clicking a radio button only switches the two boxes on or off. OnOk checks the input
 * and writes both fields just before it accepts, so a cancelled or refused entry leaves the
 * options as they were.
 */
#include "shell/frmPageRange.h"

#include "core/Profile.h"
#include "jobs/Errors.h"
#include "shell/Prompts.h"
#include "shell/Text.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <limits>

namespace vbk::shell {

namespace {

// Makes a line edit that takes only the digits 0 to 9 from the keyboard. The pattern also matches
// empty text, so OnOk has to test for an empty box itself.
QLineEdit* DigitBox(const char* text) {
    auto* box = new QLineEdit(QString::fromLatin1(text));
    // The box is the validator's parent and deletes it along with itself.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    // Lifts QLineEdit's default limit of 32767 characters.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

}  // namespace

// The options are held by reference and written by OnOk, so they must outlive the dialog.
frmPageRange::frmPageRange(QWidget* owner, ConversionOptions& options, Prompts& prompts)
    : FixedDialog(owner, "frmPageRange", "VERBATIK_FRMPAGERANGE", "Page Range", QSize(253, 150), false, prompts),
      options_(options) {
    setEscapeCancels(true);
    Trap(errors(), "frmPageRange - WM_CREATE", [&] {
        auto* group =
            Place(new QGroupBox(QStringLiteral("Page Range to Convert")), "grpPageRange", 1002, {5, 7, 236, 80});
        optPagesFrom_ = Place(new QRadioButton(QStringLiteral("Pages From")), "optPagesFrom", 1004, {16, 52, 88, 25});
        optAll_ = Place(new QRadioButton(QStringLiteral("All")), "optAll", 1005, {16, 27, 192, 25});
        txtFirstPage_ = Place(DigitBox("1"), "txtFirstPage", 1006, {105, 52, 39, 25});
        Place(new QLabel(QStringLiteral("to")), "lblTo", 1003, {159, 57, 21, 24});
        txtLastPage_ = Place(DigitBox(""), "txtLastPage", 1007, {184, 52, 39, 25});
        // The two boxes have no label of their own to be named by.
        txtFirstPage_->setAccessibleName(QStringLiteral("First page"));
        txtLastPage_->setAccessibleName(QStringLiteral("Last page"));
        cmdOK_ = Place(new QPushButton(QStringLiteral("OK")), "cmdOK", 1, {44, 92, 70, 24});
        cmdCancel_ = Place(new QPushButton(QStringLiteral("Cancel")), "cmdCancel", 2, {131, 92, 70, 24});
        // The group's rectangle covers the radio buttons and page boxes, so it goes to the bottom
        // of the stacking order to keep it from hiding them or taking their clicks.
        group->lower();
        cmdOK_->setDefault(true);
        optAll_->setChecked(true);
        // clicked comes from the user and not from setChecked(), so the handler does not run while
        // OnCreate sets the buttons; OnCreate enables the boxes itself.
        connect(optPagesFrom_, &QRadioButton::clicked, this, [this] { OnOptionClicked(); });
        connect(optAll_, &QRadioButton::clicked, this, [this] { OnOptionClicked(); });
        connect(cmdOK_, &QPushButton::clicked, this, [this] { OnOk(); });
        connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
        // Runs last because it uses the controls made above and replaces their starting values.
        OnCreate();
    });
}

// One nonzero field is enough to show a range: a first page of 0 and a last page of 5 select Pages
// From with 0 and 5 in the boxes. When both are 0, All is selected and each box gets a 1 as a
// starting value.
void frmPageRange::OnCreate() {
    if (options_.FirstPage != 0 || options_.LastPage != 0) {
        optPagesFrom_->setChecked(true);
        txtFirstPage_->setText(QString::number(options_.FirstPage));
        txtLastPage_->setText(QString::number(options_.LastPage));
        optPagesFrom_->setFocus();
    } else {
        optAll_->setChecked(true);
        txtFirstPage_->setText(QStringLiteral("1"));
        txtLastPage_->setText(QStringLiteral("1"));
        optAll_->setFocus();
    }
    const bool boxes = !optAll_->isChecked();
    txtFirstPage_->setEnabled(boxes);
    txtLastPage_->setEnabled(boxes);
}

// The boxes keep their text while disabled, so switching to All and back brings the typed range
// back.
void frmPageRange::OnOptionClicked() {
    Trap(errors(), "frmPageRange - OPTRANGE_BN_CLICKED", [&] {
        const bool boxes = !optAll_->isChecked();
        txtFirstPage_->setEnabled(boxes);
        txtLastPage_->setEnabled(boxes);
    });
}

void frmPageRange::OnOk() {
    Trap(errors(), "frmPageRange - CMDOK_BN_CLICKED", [&] {
        // All is stored as 0 and 0, which OnCreate reads back as All the next time. Whatever the
        // disabled boxes hold is ignored.
        if (optAll_->isChecked()) {
            options_.FirstPage = 0;
            options_.LastPage = 0;
            accept();
            return;
        }
        const std::string first = TrimBlanks(FromQt(txtFirstPage_->text()));
        // The first box is checked before the last one is read, so with both empty only the first
        // is reported. The focus goes to the box at fault and the dialog stays open.
        if (first.empty()) {
            ShowMessage(prompts(), this, "Please enter a first page value", "Invalid Page Range", MessageIcon::Warning);
            txtFirstPage_->setFocus();
            return;
        }
        const std::int32_t firstPage = CutTo32(ParseProfileNumber(first));
        const std::string last = TrimBlanks(FromQt(txtLastPage_->text()));
        if (last.empty()) {
            ShowMessage(prompts(), this, "Please enter a last page value", "Invalid Page Range", MessageIcon::Warning);
            txtLastPage_->setFocus();
            return;
        }
        const std::int32_t lastPage = CutTo32(ParseProfileNumber(last));
        // Equal pages pass, so 3 to 3 is accepted as a range of one page. 5 to 3 falls through to
        // the message, and the dialog stays open with the options unchanged.
        if (lastPage >= firstPage) {
            options_.FirstPage = firstPage;
            options_.LastPage = lastPage;
            accept();
            return;
        }
        ShowMessage(prompts(), this, "Last Page value must be greater than First Page value", "Invalid Page Range",
                    MessageIcon::Warning);
    });
}

}  // namespace vbk::shell
