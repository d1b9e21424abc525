#include "shell/ManualViewer.h"

#include "shell/TextConvert.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vbk {

namespace {

// Qt's rich text knows no <figure>: a picture and its caption become centred
// paragraphs, as a browser shows them. Their lines are as tall as the picture:
// the page's line height of 1.5 would put half a picture of blank below each.
QString WithFiguresAsParagraphs(QString html) {
    static const QRegularExpression figure(QStringLiteral("<figure[^>]*>"));
    static const QRegularExpression pair(QStringLiteral("<div class=\"pair\">"));
    html.replace(figure, QStringLiteral("<div align=\"center\" style=\"line-height: 100%;\">"));
    html.replace(QStringLiteral("</figure>"), QStringLiteral("</div>"));
    html.replace(QStringLiteral("<figcaption>"), QStringLiteral("<p align=\"center\" style=\"color: #555;\">"));
    html.replace(QStringLiteral("</figcaption>"), QStringLiteral("</p>"));
    html.replace(pair, QStringLiteral("<div>"));
    // Qt offsets the page by the body's padding but measures a table's 100 %
    // from the page's edge, so every table would stick out past the window: the
    // body keeps its look but not its box (the document's margin takes its
    // place). A long example line wraps rather than widen the page.
    static const QRegularExpression body(QStringLiteral("body\\s*\\{[^}]*\\}"));
    static const QRegularExpression box(QStringLiteral("(max-width|margin|padding)\\s*:[^;}]*;?"));
    if (const QRegularExpressionMatch rule = body.match(html); rule.hasMatch())
        html.replace(rule.capturedStart(), rule.capturedLength(), rule.captured().remove(box));
    html.replace(QStringLiteral("</head>"), QStringLiteral("<style>pre { white-space: pre-wrap; }</style></head>"));
    return html;
}

class ManualBrowser : public QTextBrowser {
public:
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::HtmlResource) return resource;
        const QString html = resource.typeId() == QMetaType::QByteArray ? QString::fromUtf8(resource.toByteArray())
                                                                        : resource.toString();
        return WithFiguresAsParagraphs(html);
    }
};

}  // namespace

ManualViewer::ManualViewer(QWidget* owner, const std::string& manualPath,
                           std::function<void(const std::string&)> openAddress)
    : QDialog(owner), openAddress_(std::move(openAddress)) {
    setObjectName(QStringLiteral("manualViewer"));
    setWindowTitle(QStringLiteral("Verbatik Help"));
    // A window of its own beside the main window, with the usual frame buttons.
    setWindowFlags(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    browser_ = new ManualBrowser;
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
    fitToManual();
}

void ManualViewer::fitToManual() {
    // A comfortable reading width in the font's own measure, so it scales; wider
    // where the manual holds something that does not wrap (a picture, a record),
    // so no part of a page lies beside the window. At most the screen.
    const int line = fontMetrics().height();
    QTextDocument* page = browser_->document();
    page->setDocumentMargin(line);
    page->setTextWidth(line * 40);
    const int text = std::max(line * 40, static_cast<int>(std::ceil(page->idealWidth())));
    const int chrome = 2 * browser_->frameWidth() + browser_->verticalScrollBar()->sizeHint().width() +
                       layout()->contentsMargins().left() + layout()->contentsMargins().right() + 2;
    QSize wanted(text + chrome, line * 36);
    if (const QScreen* screen = owner() ? owner()->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() * 0.9;
        wanted = wanted.boundedTo(room);
    }
    resize(wanted);
}

}  // namespace vbk
