/*
 * Makes the window's pictures. A name is looked up in one of two constant tables, Picture asks the
 * icon theme for that entry and DrawGlyph paints a substitute when the theme yields nothing. The
 * toolbar and button functions derive the greyed and lit variants pixel by pixel from the normal
 * picture and gather one set per entry of kScales into a QIcon. The main icon is read from
 * compiled-in resources instead, and the About logo is painted without asking the theme. Pixmaps
 * are involved throughout, so the application object must exist first.
 */
#include "shell/Icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <map>

// Q_INIT_RESOURCE names a global function, so it is called from outside the namespace;
// a static library's resources are not registered otherwise.
static void InitIconResource() {
    Q_INIT_RESOURCE(vbk_icons);
}

namespace vbk::shell {

namespace {

// What each picture shows: a theme name and the pictogram drawn when the theme has none.
enum class Glyph { NewPage, AddPage, RemovePage, Folder, Convert, Help, Exit, ViewPage, ViewText, Clear, Failed };

// themeName is a bare pointer that copies of the entry share, so it has to point at text that
// outlives them, as the string literals in the tables do.
struct PictureInfo {
    const char* themeName;
    Glyph glyph;
};

// Built on the first call and shared afterwards. Handing out a reference matters: ToolbarImage
// compares an iterator from one call with end() from another, which is valid only within the same
// map. Keys match exactly, including case.
const std::map<std::string, PictureInfo>& ToolbarPictures() {
    static const std::map<std::string, PictureInfo> table = {
        {"NEWCONVERSION", {"document-new", Glyph::NewPage}},
        {"ADDFILE", {"list-add", Glyph::AddPage}},
        {"ADDFOLDER", {"folder-new", Glyph::Folder}},
        {"CONVERT", {"system-run", Glyph::Convert}},
        {"HELP", {"help-contents", Glyph::Help}},
        {"EXIT", {"application-exit", Glyph::Exit}},
    };
    return table;
}

const std::map<std::string, PictureInfo>& ButtonPictures() {
    static const std::map<std::string, PictureInfo> table = {
        {"ibtnAddFile", {"list-add", Glyph::AddPage}},
        {"ibtnRemoveFile", {"list-remove", Glyph::RemovePage}},
        {"ibtnViewPDF", {"document-preview", Glyph::ViewPage}},
        {"ibtnSelectDestFolder", {"folder-open", Glyph::Folder}},
        {"ibtnClearTextFilesList", {"edit-clear", Glyph::Clear}},
        {"ibtnViewTextFile", {"text-x-generic", Glyph::ViewText}},
    };
    return table;
}

// The top right corner is cut off diagonally by 30% of the width, so a page 14.4 wide loses about
// 4.3. The brush and pen stay set on the painter afterwards; callers that draw on must choose
// their own.
void DrawPage(QPainter& p, const QRectF& r, const QColor& fill) {
    QPainterPath page;
    const qreal fold = r.width() * 0.3;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setBrush(fill);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawPath(page);
}

// Rows start 35% down and follow every 18%, ending at least one unit above the bottom edge. On the
// 24 unit picture's page (1.44 to 22.08) they fall at about 8.7, 12.4, 16.1 and 19.8; the next,
// 23.5, is past the limit.
void DrawLines(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    for (qreal y = r.top() + r.height() * 0.35; y < r.bottom() - 1; y += r.height() * 0.18)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Sits in the lower right quarter, so it must be drawn after the page it overlaps. With s = 24 its
// centre is at 17.76 and the strokes reach about 3.2 to either side. Without plus only the
// horizontal stroke remains, a minus.
void DrawBadge(QPainter& p, qreal s, const QColor& color, bool plus) {
    const QRectF badge(s * 0.5, s * 0.5, s * 0.48, s * 0.48);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, qMax(1.5, s / 10)));
    const QPointF c = badge.center();
    const qreal a = badge.width() * 0.28;
    p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
    if (plus) p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
}

void DrawFolder(QPainter& p, qreal s) {
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath f;
    f.moveTo(s * 0.06, s * 0.25);
    f.lineTo(s * 0.38, s * 0.25);
    f.lineTo(s * 0.46, s * 0.35);
    f.lineTo(s * 0.94, s * 0.35);
    f.lineTo(s * 0.94, s * 0.85);
    f.lineTo(s * 0.06, s * 0.85);
    f.closeSubpath();
    p.drawPath(f);
}

// Coordinates are fractions of s, the side in logical units, so one description serves every size.
// Later strokes cover earlier ones, which makes the order within a case matter. Stroke widths have
// a floor of 1.5 to stay visible in small pictures: s / 12 would give only 1.33 at 16.
void DrawGlyph(QPainter& p, Glyph glyph, qreal s) {
    const QRectF page(s * 0.18, s * 0.06, s * 0.6, s * 0.86);
    switch (glyph) {
        case Glyph::NewPage:
            DrawPage(p, page, Qt::white);
            p.setPen(QPen(QColor(230, 170, 0), qMax(1.5, s / 12)));
            p.drawLine(QPointF(s * 0.7, s * 0.1), QPointF(s * 0.95, s * 0.35));
            p.drawLine(QPointF(s * 0.95, s * 0.1), QPointF(s * 0.7, s * 0.35));
            break;
        case Glyph::AddPage:
            DrawPage(p, page, QColor(250, 235, 235));
            DrawBadge(p, s, QColor(30, 150, 60), true);
            break;
        case Glyph::RemovePage:
            DrawPage(p, page, QColor(250, 235, 235));
            DrawBadge(p, s, QColor(200, 40, 40), false);
            break;
        case Glyph::Folder: DrawFolder(p, s); break;
        case Glyph::Convert: {
            DrawPage(p, QRectF(s * 0.04, s * 0.1, s * 0.4, s * 0.6), QColor(250, 220, 220));
            DrawPage(p, QRectF(s * 0.56, s * 0.3, s * 0.4, s * 0.6), Qt::white);
            DrawLines(p, QRectF(s * 0.56, s * 0.3, s * 0.4, s * 0.6));
            p.setPen(QPen(QColor(30, 90, 200), qMax(1.5, s / 12)));
            p.drawLine(QPointF(s * 0.3, s * 0.8), QPointF(s * 0.5, s * 0.8));
            p.drawLine(QPointF(s * 0.42, s * 0.72), QPointF(s * 0.5, s * 0.8));
            p.drawLine(QPointF(s * 0.42, s * 0.88), QPointF(s * 0.5, s * 0.8));
            break;
        }
        case Glyph::Help: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 90, 200));
            p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
            QFont f = p.font();
            f.setBold(true);
            // The font height is truncated to a whole pixel: a side of 24 gives 16, a side of 16
            // gives 11.
            f.setPixelSize(int(s * 0.7));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        case Glyph::Exit: {
            p.setPen(QPen(QColor(90, 60, 30), 1));
            p.setBrush(QColor(170, 120, 70));
            p.drawRect(QRectF(s * 0.15, s * 0.08, s * 0.45, s * 0.84));
            p.setPen(QPen(QColor(200, 40, 40), qMax(1.5, s / 10)));
            // The shaft starts inside the door, whose right edge is at 0.6 s, so the arrow appears
            // to lead out of it.
            p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.92, s * 0.5));
            p.drawLine(QPointF(s * 0.78, s * 0.36), QPointF(s * 0.92, s * 0.5));
            p.drawLine(QPointF(s * 0.78, s * 0.64), QPointF(s * 0.92, s * 0.5));
            break;
        }
        case Glyph::ViewPage:
        case Glyph::ViewText: {
            DrawPage(p, page, glyph == Glyph::ViewPage ? QColor(250, 220, 220) : Qt::white);
            DrawLines(p, page);
            p.setPen(QPen(QColor(40, 40, 40), qMax(1.5, s / 12)));
            // The lens fill is partly transparent, so the text rows drawn before it show through.
            p.setBrush(QColor(200, 230, 255, 200));
            p.drawEllipse(QRectF(s * 0.45, s * 0.45, s * 0.32, s * 0.32));
            // The handle begins just outside the rim, which crosses the diagonal at about 0.72 s.
            p.drawLine(QPointF(s * 0.74, s * 0.74), QPointF(s * 0.95, s * 0.95));
            break;
        }
        case Glyph::Clear:
            DrawPage(p, page, Qt::white);
            DrawLines(p, page);
            p.setPen(QPen(QColor(200, 40, 40), qMax(1.5, s / 10)));
            p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.85, s * 0.85));
            p.drawLine(QPointF(s * 0.85, s * 0.2), QPointF(s * 0.2, s * 0.85));
            break;
        case Glyph::Failed: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 40));
            p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
            p.setPen(QPen(Qt::white, qMax(1.5, s / 8)));
            p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
            p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
            break;
        }
    }
}

// The screen scales a picture is made for, so none is enlarged from a smaller one.
constexpr qreal kScales[] = {1, 1.25, 1.5, 2, 3};

// size is in logical pixels; the picture has size x scale pixels, drawn at that size.
QPixmap Drawn(Glyph glyph, int size, qreal scale = 1) {
    // Rounded to whole pixels: 24 at scale 1.25 gives 30, 12 at 1.25 gives 15.
    const int pixels = qRound(size * scale);
    QPixmap pixmap(pixels, pixels);
    // Set before the painter opens, so that painting is in logical units; this is why DrawGlyph is
    // given size and not pixels.
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined until filled, and the glyphs leave much of the square
    // untouched.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawGlyph(p, glyph, size);
    return pixmap;
}

// The theme can fail in two ways, with no icon of that name or with an icon that renders to
// nothing; both end in the drawn glyph.
QPixmap Picture(const PictureInfo& info, int size, qreal scale = 1) {
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(info.themeName));
    if (!themed.isNull()) {
        QPixmap pixmap = themed.pixmap(QSize(size, size), scale);
        if (!pixmap.isNull()) return pixmap;
    }
    return Drawn(info.glyph, size, scale);
}

QPixmap Greyed(const QPixmap& normal) {
    // In this format setPixel takes a colour, not a palette index, and alpha is kept apart from
    // the colour channels.
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Squeezes brightness into 128 to 213, so black turns mid grey and white light grey.
            // The red (200, 40, 40) has grey value 95 and becomes 128 + 31 = 159. Halving the
            // alpha fades the picture into its background as well.
            const int grey = 128 + qGray(px) / 3;
            image.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(px) / 2));
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap Lit(const QPixmap& normal) {
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Raises the brightness by a fifth, a value of 200 becoming 240; pure black stays
            // black. The alpha is taken from the source pixel, so smoothed edges keep their shape.
            QColor lit = c.lighter(120);
            lit.setAlpha(c.alpha());
            image.setPixelColor(x, y, lit);
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap ToolbarImage(const std::string& name, ImageState state, qreal scale) {
    auto it = ToolbarPictures().find(name);
    // An unknown name is no error: it gets a substitute entry with the new page glyph.
    const PictureInfo info = it != ToolbarPictures().end() ? it->second : PictureInfo{"", Glyph::NewPage};
    const QPixmap normal = Picture(info, 24, scale);
    switch (state) {
        case ImageState::Disabled: return Greyed(normal);
        case ImageState::Hot: return Lit(normal);
        case ImageState::Normal: break;
    }
    return normal;
}

QIcon ToolbarIcon(const std::string& name) {
    QIcon icon;
    // Gives pictures of 24, 30, 36, 48 and 72 pixels in each of three modes, 15 in all. Active is
    // the mode Qt uses while the pointer is over an enabled control.
    for (qreal scale : kScales) {
        icon.addPixmap(ToolbarImage(name, ImageState::Normal, scale), QIcon::Normal);
        icon.addPixmap(ToolbarImage(name, ImageState::Disabled, scale), QIcon::Disabled);
        icon.addPixmap(ToolbarImage(name, ImageState::Hot, scale), QIcon::Active);
    }
    return icon;
}

QIcon ButtonPicture(const std::string& control) {
    auto it = ButtonPictures().find(control);
    const PictureInfo info = it != ButtonPictures().end() ? it->second : PictureInfo{"", Glyph::NewPage};
    QIcon icon;
    for (qreal scale : kScales) {
        // One normal picture per scale also serves as the source of the greyed one, so the two
        // cannot differ in shape.
        const QPixmap normal = Picture(info, 16, scale);
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(Greyed(normal), QIcon::Disabled);
    }
    return icon;
}

// The program's own icon, the same pictures the desktop shows in its menus.
QIcon MainIcon() {
    // Has to come before the files are added, since their paths lead into this resource. Repeating
    // it on later calls does no harm.
    InitIconResource();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/verbatik.png").arg(size), QSize(size, size));
    return icon;
}

QIcon FailureMark() {
    QIcon icon;
    // Two logical sizes at five scales, ten pictures, so a view asking for either size finds an
    // exact match.
    for (int size : {12, 16})
        for (qreal scale : kScales) icon.addPixmap(Picture({"dialog-error", Glyph::Failed}, size, scale));
    return icon;
}

QPixmap AboutLogo() {
    // Qt reports the highest ratio among the screens here, so the logo is sharp on the densest
    // one.
    return Drawn(Glyph::Convert, 48, qApp != nullptr ? qApp->devicePixelRatio() : 1);
}

}  // namespace vbk::shell
