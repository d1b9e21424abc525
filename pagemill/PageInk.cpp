#include "pagemill/PageInk.h"

#include "pagemill/Debug.h"
#include "pagemill/Streams.h"

#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Parser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace pagemill {
namespace {

// The operators that draw nothing by themselves: state, paths not yet painted,
// clipping, text positioning and marked content. Any other, including one
// unknown here, is taken to paint.
bool DrawsNothing(const char* op) {
    static constexpr std::string_view kQuiet[] = {
        "q",  "Q",  "cm", "w",  "J", "j", "M",  "d",  "ri", "i",  "gs", "CS", "cs", "SC", "SCN", "sc",  "scn",
        "G",  "g",  "RG", "rg", "K", "k", "BT", "ET", "Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts",  "Td",  "TD",
        "Tm", "T*", "m",  "l",  "c", "v", "y",  "h",  "re", "n",  "W",  "W*", "MP", "DP", "BMC", "BDC", "EMC"};
    return std::find(std::begin(kQuiet), std::end(kQuiet), std::string_view(op)) != std::end(kQuiet);
}

// Beyond this many objects the contents are taken to paint rather than read on.
constexpr int kMostObjects = 1 << 20;
// Letters drawn as outlines are filled shapes, one or more each: fewer than
// this many is a drawing, a chart or a word of a logo.
constexpr int kOutlinedLetters = 100;
// Pictures of fewer pixels in all are a logo or icons; a line of print
// scanned at 200 dpi has more.
constexpr long kSmallPicture = 100'000;

// What a page's own contents paint, by kind.
struct Painted {
    bool mayShowWriting = false;  // glyphs, a large picture, a form, an inline image, or contents not understood
    int filledShapes = 0;
    int otherShapes = 0;  // strokes, shadings, small pictures
};

bool IsFill(const char* op) {
    static constexpr std::string_view kFills[] = {"f", "F", "f*", "B", "B*", "b", "b*"};
    return std::find(std::begin(kFills), std::end(kFills), std::string_view(op)) != std::end(kFills);
}

bool IsOtherPaint(const char* op) {
    static constexpr std::string_view kOthers[] = {"S", "s", "sh"};
    return std::find(std::begin(kOthers), std::end(kOthers), std::string_view(op)) != std::end(kOthers);
}

// The picture XObject named; null for anything else (a form, say).
Object PictureNamed(Page& page, const Object& name) {
    Dict* resources = page.getResourceDict();
    if (!name.isName() || !resources) return Object(objNull);
    const Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict()) return Object(objNull);
    Object xobject = xobjects.getDict()->lookup(name.getName());
    if (!xobject.isStream() || !xobject.streamGetDict()->lookup("Subtype").isName("Image")) return Object(objNull);
    return xobject;
}

// The pixels of the picture XObject named; 0 for anything else.
long PicturePixels(Page& page, const Object& name) {
    const Object xobject = PictureNamed(page, name);
    if (!xobject.isStream()) return 0;
    Dict* dict = xobject.streamGetDict();
    const Object width = dict->lookup("Width"), height = dict->lookup("Height");
    if (!width.isInt() || !height.isInt() || width.getInt() <= 0 || height.getInt() <= 0) return 0;
    return static_cast<long>(width.getInt()) * height.getInt();
}

Painted WhatIsPainted(PDFDoc& doc, Page& page, Object& contents) {
    Painted painted;
    Parser parser(doc.getXRef(), &contents, false);
    int subpaths = 0;
    long smallPictures = 0;  // their pixels: a scan cut into tiles is no logo
    Object last;             // the operand before an operator (a Do's name)
    for (int n = 0; n < kMostObjects; ++n) {
        Object obj = parser.getObj();
        if (obj.isEOF()) return painted;
        if (obj.isError()) break;
        if (!obj.isCmd()) {
            last = std::move(obj);
            continue;
        }
        const char* op = obj.getCmd();
        if (std::strcmp(op, "m") == 0 || std::strcmp(op, "re") == 0) ++subpaths;
        const long pixels = std::strcmp(op, "Do") == 0 ? PicturePixels(page, last) : 0;
        if (IsFill(op)) {
            painted.filledShapes += std::max(subpaths, 1);
        } else if (IsOtherPaint(op) || (pixels > 0 && (smallPictures += pixels) < kSmallPicture)) {
            ++painted.otherShapes;
        } else if (!DrawsNothing(op) && std::strcmp(op, "n") != 0) {
            break;  // text, a picture, a form, an inline image or anything else
        }
        if (std::strcmp(op, "n") == 0 || IsFill(op) || IsOtherPaint(op)) subpaths = 0;
        last.setToNull();
    }
    painted.mayShowWriting = true;
    return painted;
}

// A transformation matrix, as cm gives it.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // m, then this: what cm m makes of this one.
    Matrix after(const Matrix& m) const {
        return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
                m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
    }
    bool upright() const {
        const double scale = std::max(std::abs(a), std::abs(d));
        return a > 0 && d > 0 && std::abs(b) <= 1e-6 * scale && std::abs(c) <= 1e-6 * scale;
    }
};

// Whether the unit square under m lies inside the box, within a point.
bool Inside(const Matrix& m, const PDFRectangle& box) {
    constexpr double kSlack = 1;
    return m.e >= box.x1 - kSlack && m.f >= box.y1 - kSlack && m.e + m.a <= box.x2 + kSlack &&
           m.f + m.d <= box.y2 + kSlack;
}

bool HasAnnotations(Page& page) {
    const Object annots = page.getAnnotsObject();
    return !annots.isNull() && !(annots.isArray() && annots.arrayGetLength() == 0);
}

}  // namespace

std::optional<PagePicture> OnlyPicture(PDFDoc& doc, Page* page) {
    if (!page || page->getRotate() % 360 != 0 || HasAnnotations(*page)) return std::nullopt;
    Object contents = page->getContents();
    Parser parser(doc.getXRef(), &contents, false);
    constexpr std::size_t kDeepest = 64;
    std::vector<Matrix> saved;
    Matrix ctm;
    std::vector<double> numbers;
    Object name;
    std::optional<PagePicture> found;
    for (int n = 0; n < kMostObjects; ++n) {
        Object obj = parser.getObj();
        if (obj.isEOF()) break;
        if (obj.isError()) return std::nullopt;
        if (!obj.isCmd()) {
            if (obj.isNum()) numbers.push_back(obj.getNum());
            if (numbers.size() > 6) numbers.erase(numbers.begin());
            if (obj.isName()) name = std::move(obj);
            continue;
        }
        const std::string_view op = obj.getCmd();
        if (op == "q") {
            if (saved.size() >= kDeepest) return std::nullopt;
            saved.push_back(ctm);
        } else if (op == "Q") {
            if (!saved.empty()) ctm = saved.back(), saved.pop_back();
        } else if (op == "cm") {
            if (numbers.size() != 6) return std::nullopt;
            ctm = ctm.after({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]});
        } else if (op == "Do") {
            Object image = PictureNamed(*page, name);
            if (found || !image.isStream() || !ctm.upright() || !Inside(ctm, *page->getCropBox())) return std::nullopt;
            found = PagePicture{std::move(image), ctm.a, ctm.d};
        } else if (op == "W" || op == "W*" || !DrawsNothing(obj.getCmd())) {
            return std::nullopt;  // a clip may hide part of the picture; anything else painted is not in it
        }
        numbers.clear();
        name.setToNull();
    }
    return found;
}

bool PageMayShowWriting(PDFDoc& doc, int pageNumber) {
    return PageMayShowWriting(doc, doc.getPage(pageNumber), pageNumber);
}

bool PageMayShowWriting(PDFDoc& doc, Page* page, int pageNumber) {
    if (!PageMayPaint(doc, page)) return false;
    if (!page) return true;
    if (HasAnnotations(*page)) return true;
    Object contents = page->getContents();
    const Painted painted = WhatIsPainted(doc, *page, contents);
    if (painted.mayShowWriting || painted.filledShapes >= kOutlinedLetters) return true;
    Debug("page %d: no text; paints %d filled shapes and %d strokes, shadings or small pictures, no writing: not read",
          pageNumber, painted.filledShapes, painted.otherShapes);
    return false;
}

bool PageMayPaint(PDFDoc& doc, int pageNumber) {
    return PageMayPaint(doc, doc.getPage(pageNumber));
}

bool PageMayPaint(PDFDoc& doc, Page* page) {
    if (!page) return true;
    if (HasAnnotations(*page)) return true;
    Object contents = page->getContents();
    // Poppler draws nothing of contents that are neither a stream nor an array of
    // streams. Contents in a picture's filter are not drawn either: reading or
    // rendering them would decode the bitmap (see ImageOnlyFilter).
    if (contents.isArray()) {
        for (int i = 0; i < contents.arrayGetLength(); ++i) {
            const Object stream = contents.arrayGet(i);
            if (!stream.isStream() || ImageOnlyFilter(stream.streamGetDict())) return false;
        }
    } else if (!contents.isStream() || ImageOnlyFilter(contents.streamGetDict())) {
        return false;
    }
    Parser parser(doc.getXRef(), &contents, false);
    for (int n = 0; n < kMostObjects; ++n) {
        const Object obj = parser.getObj();
        if (obj.isEOF()) return false;
        if (obj.isError() || (obj.isCmd() && !DrawsNothing(obj.getCmd()))) return true;
    }
    return true;
}

}  // namespace pagemill
