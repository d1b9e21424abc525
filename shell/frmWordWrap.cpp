/*
 * Edits the line length at which converted text wraps, kept in the caller's ConversionOptions with
 * 0 for no wrapping. OnCreate shows the stored value, and the radio buttons enable or disable the
 * length box. OnOk accepts lengths from 1 to the largest 32-bit signed integer and writes the
 * option only when it is about to close the dialog. TooManyDigits supports that check by catching
 * numbers too long to be read reliably.
 */
#include "shell/frmWordWrap.h"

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

// Held in 64 bits so that OnOk can form kLongestLine + 1 without overflow.
constexpr std::int64_t kLongestLine = std::numeric_limits<std::int32_t>::max();

// Past 64 bits the number rule keeps only low bits, so the size of a number
// is judged by its whole digits before it is read.
bool TooManyDigits(const std::string& text) {
    // Leading signs are skipped. Text that is empty or has nothing but signs has no digits to
    // count.
    std::size_t i = text.find_first_not_of("+-");
    if (i == std::string::npos) return false;
    while (i < text.size() && text[i] == '0') ++i;
    // Leading zeros were passed over above, so 00080 counts as two digits.
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    // The limit is ten digits, the length of 2147483647. A ten-digit number such as 9999999999 is
    // still too large, but it fits in 64 bits and is left to the range check in OnOk.
    return digits > std::to_string(kLongestLine).size();
}

}  // namespace

// Keeps a reference to options, which must outlive the dialog.
frmWordWrap::frmWordWrap(QWidget* owner, ConversionOptions& options, Prompts& prompts)
    : FixedDialog(owner, "frmWordWrap", "VERBATIK_FRMWORDWRAP", "Word Wrap", QSize(196, 161), false, prompts),
      options_(options) {
    // No button with id 2, so Escape does nothing.
    setEscapeCancels(false);
    Trap(errors(), "FRMWORDWRAP_WM_CREATE", [&] {
        optOn_ = Place(new QRadioButton(QStringLiteral("ON")), "optOn", 1003, {18, 46, 62, 25});
        optOff_ = Place(new QRadioButton(QStringLiteral("OFF")), "optOff", 1002, {18, 21, 62, 25});
        auto* lblLineLength =
            Place(new QLabel(QStringLiteral("Line Length:")), "lblLineLength", 1004, {36, 74, 76, 22});
        txtLineLength_ = Place(new QLineEdit(QStringLiteral("80")), "txtLineLength", 1005, {125, 70, 39, 25});
        lblLineLength->setBuddy(txtLineLength_);  // a screen reader names the box by it
        // Limits typing to digits but lets the box be empty, a case OnOk handles.
        txtLineLength_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtLineLength_));
        txtLineLength_->setMaxLength(std::numeric_limits<int>::max());
        cmdOK_ = Place(new QPushButton(QStringLiteral("OK")), "cmdOK", 1, {63, 105, 62, 24});
        auto* group = Place(new QGroupBox(QStringLiteral("Word Wrap Settings")), "grpWordWrap", 1001, {6, 7, 176, 95});
        // Created last but drawn below the controls it frames.
        group->lower();
        cmdOK_->setDefault(true);
        optOff_->setChecked(true);
        // setChecked() does not emit clicked, so OnCreate sets the state of the length box itself.
        connect(optOn_, &QRadioButton::clicked, this, [this] { OnOptionClicked(); });
        connect(optOff_, &QRadioButton::clicked, this, [this] { OnOptionClicked(); });
        connect(cmdOK_, &QPushButton::clicked, this, [this] { OnOk(); });
        OnCreate();
    });
}

// With wrapping off, the box holds 79 as a suggestion, which becomes usable when the user clicks
// ON.
void frmWordWrap::OnCreate() {
    if (options_.MaxLineLength != 0) {
        optOn_->setChecked(true);
        txtLineLength_->setText(QString::number(options_.MaxLineLength));
        optOn_->setFocus();
    } else {
        optOff_->setChecked(true);
        txtLineLength_->setText(QStringLiteral("79"));
        optOff_->setFocus();
    }
    txtLineLength_->setEnabled(!optOff_->isChecked());
}

void frmWordWrap::OnOptionClicked() {
    // Disabling leaves the text alone, so going to OFF and back to ON keeps the typed length.
    Trap(errors(), "FRMWORDWRAP_OPTWORDWRAP_BN_CLICKED", [&] { txtLineLength_->setEnabled(optOn_->isChecked()); });
}

void frmWordWrap::OnOk() {
    Trap(errors(), "FRMWORDWRAP_CMDOK_BN_CLICKED", [&] {
        // Off is stored as 0 whatever the length box holds.
        if (optOff_->isChecked()) {
            options_.MaxLineLength = 0;
            accept();
            return;
        }
        const std::string text = TrimBlanks(FromQt(txtLineLength_->text()));
        if (text.empty()) {
            ShowMessage(prompts(), this, "Enter a line length value", "Invalid Line Length", MessageIcon::Warning);
            txtLineLength_->setFocus();
            return;
        }
        // An overlong number is replaced by a value just past the limit: 12345678901 has eleven
        // digits, becomes 2147483648 and is refused by the range check below. Without this it
        // could be cut to a small number and accepted.
        const std::int64_t length = TooManyDigits(text) ? kLongestLine + 1 : ParseProfileNumber(text);
        // Zero gets its own message and must not be stored, because the option uses 0 for wrapping
        // off.
        if (length == 0) {
            ShowMessage(prompts(), this, "Enter a line length larger than 0", "Invalid Line Length",
                        MessageIcon::Warning);
            txtLineLength_->setFocus();
            return;
        }
        if (length < 1 || length > kLongestLine) {
            ShowMessage(prompts(), this, "Enter a line length from 1 to " + std::to_string(kLongestLine),
                        "Invalid Line Length", MessageIcon::Warning);
            txtLineLength_->setFocus();
            return;
        }
        // The checks above leave 1 to 2147483647, so the cast loses nothing.
        options_.MaxLineLength = static_cast<std::int32_t>(length);
        accept();
    });
}

}  // namespace vbk::shell
