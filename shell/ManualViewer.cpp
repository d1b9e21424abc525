#include "shell/ManualViewer.h"

#include "shell/TextConvert.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vbk {

ManualViewer::ManualViewer(QWidget* owner, const std::string& manualPath,
                           std::function<void(const std::string&)> openAddress)
    : QDialog(owner), openAddress_(std::move(openAddress)) {
    setObjectName(QStringLiteral("manualViewer"));
    setWindowTitle(QStringLiteral("Verbatik Help"));
    // A window of its own beside the main window, with the usual frame buttons.
    setWindowFlags(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    browser_ = new QTextBrowser;
    browser_->setObjectName(QStringLiteral("txtManual"));
    browser_->setOpenLinks(false);
    layout->addWidget(browser_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.isLocalFile() || link.isRelative())
            browser_->setSource(browser_->source().resolved(link));
        else if (openAddress_)
            openAddress_(FromQt(link.toString()));
    });
    const QByteArray bytes(manualPath.data(), static_cast<qsizetype>(manualPath.size()));
    browser_->setSource(QUrl::fromLocalFile(QFile::decodeName(bytes)));
    // About two thirds of a small screen, in the font's own measure so it scales.
    const int line = fontMetrics().height();
    resize(line * 45, line * 36);
}

}  // namespace vbk
