/*
 * Lets the user pick what opens a file, either a row of the program list or a command line in the
 * text box. The two exclude each other: selecting a row clears the box, and typing or browsing
 * deselects the row. OK is enabled while one of them holds a choice. After the dialog is accepted,
 * chosenCommand turns that choice into the argument list to run.
 */
#include "shell/frmOpenWith.h"

#include "shell/Prompts.h"
#include "shell/TextConvert.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vbk {

frmOpenWith::frmOpenWith(QWidget* owner, const QString& path, std::vector<DesktopApplication> applications,
                         shell::Prompts& prompts, std::vector<std::string> terminal)
    : QDialog(owner), applications_(std::move(applications)), terminal_(std::move(terminal)), prompts_(prompts) {
    setObjectName("frmOpenWith");
    setWindowTitle("Open With");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QString("Choose the program you want to use to open this file:\n%1").arg(QFileInfo(path).fileName()));
    layout->addWidget(intro);

    list_ = new QListWidget;
    list_->setObjectName("lstApplications");
    list_->setAccessibleName("Programs");
    // Rows follow the order of applications_, because chosenCommand uses the row number as an
    // index into it.
    for (const auto& app : applications_) list_->addItem(ToQt(app.name));
    layout->addWidget(list_);

    auto* other = new QHBoxLayout;
    auto* otherLabel = new QLabel("Other program:");
    other->addWidget(otherLabel);
    program_ = new QLineEdit;
    program_->setObjectName("txtProgram");
    otherLabel->setBuddy(program_);  // a screen reader names the box by it
    other->addWidget(program_, 1);
    auto* browseButton = new QPushButton("&Browse...");
    browseButton->setObjectName("cmdBrowse");
    other->addWidget(browseButton);
    layout->addLayout(other);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons_);

    // Deselecting reports row -1, and the box must then keep its text, since typing or browsing is
    // what caused it.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) program_->clear();
        updateOk();
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // textEdited fires for the user's typing but not for clear() or setText(), so clearing the box
    // from the list handler does not come back here and deselect the new row.
    connect(program_, &QLineEdit::textEdited, this, [this] {
        list_->setCurrentRow(-1);
        updateOk();
    });
    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With no applications the row stays at -1 and OK is disabled until a program is typed or
    // browsed for.
    if (!applications_.empty()) list_->setCurrentRow(0);
    updateOk();
    resize(420, 360);
}

void frmOpenWith::updateOk() {
    buttons_->button(QDialogButtonBox::Ok)
        ->setEnabled(list_->currentRow() >= 0 || !program_->text().trimmed().isEmpty());
}

void frmOpenWith::browse() {
    const auto picked = prompts_.chooseOpenFiles(this, {"Choose a program", "/usr/bin", {}, {}, false});
    if (picked.empty()) return;
    QString program = ToQt(picked.front());
    // The box holds a command line: a picked path with blanks or quotes is quoted
    // so that it stays one word (splitCommand reads """ inside quotes as a quote).
    if (program.contains(QRegularExpression(R"([\s"])")))
        program = '"' + QString(program).replace('"', QLatin1String("\"\"\"")) + '"';
    // setText() below does not emit textEdited, so the row is deselected here by hand; otherwise
    // chosenCommand would still take the list entry.
    list_->setCurrentRow(-1);
    program_->setText(program);
    updateOk();
}

// A selected row comes before the box. With neither, the result is an empty list, which callers
// must check before running it.
std::vector<std::string> frmOpenWith::chosenCommand(const std::string& path) const {
    const int row = list_->currentRow();
    if (row >= 0 && row < static_cast<int>(applications_.size()))
        return LaunchCommand(applications_[static_cast<std::size_t>(row)], path, terminal_);
    const QString program = program_->text().trimmed();
    if (program.isEmpty()) return {};
    // A typed command line may carry its own arguments; the file goes last.
    std::vector<std::string> command;
    // For the text "/opt/my app/run" -n, with the path in quotes, and the file /tmp/a.pdf, the
    // result is three words: /opt/my app/run, -n and /tmp/a.pdf.
    for (const QString& part : QProcess::splitCommand(program)) command.push_back(FromQt(part));
    command.push_back(path);
    return command;
}

}  // namespace vbk
