// Debian's poppler exports Page but not PageAttrs, whose constructor Page
// needs: it is defined here over the fields its header declares, filled by the
// rules poppler's catalog follows (PDF 32000-1, 7.7.3.4: MediaBox, CropBox,
// Resources and Rotate are inherited; a missing or empty box is no box). The
// library keeps its own copy, which only ever destroys what this one built.
#include <poppler/PDFDoc.h>  // the object headers in the order they need
#include <poppler/Page.h>

#include <algorithm>
#include <utility>

namespace {

PDFRectangle Normalized(double x1, double y1, double x2, double y2) {
    PDFRectangle box;
    box.x1 = std::min(x1, x2);
    box.x2 = std::max(x1, x2);
    box.y1 = std::min(y1, y2);
    box.y2 = std::max(y1, y2);
    return box;
}

}  // namespace

PageAttrs::PageAttrs(PageAttrs* attrs, Dict* dict) {
    if (attrs != nullptr) {
        mediaBox = attrs->mediaBox;
        cropBox = attrs->cropBox;
        haveCropBox = attrs->haveCropBox;
        rotate = attrs->rotate;
        resources = attrs->resources.copy();
    } else {
        mediaBox = Normalized(0, 0, 612, 792);  // US Letter when a file names no MediaBox at all
        cropBox = PDFRectangle();
        haveCropBox = false;
        rotate = 0;
        resources.setToNull();
    }
    PDFRectangle box;
    if (readBox(dict, "MediaBox", &box)) mediaBox = box;
    if (readBox(dict, "CropBox", &cropBox)) haveCropBox = true;
    if (!haveCropBox) cropBox = mediaBox;
    if (dict->is("Page")) {
        // A page's crop box is no larger than its media box.
        if (cropBox.x2 - cropBox.x1 > mediaBox.x2 - mediaBox.x1) {
            cropBox.x1 = mediaBox.x1;
            cropBox.x2 = mediaBox.x2;
        }
        if (cropBox.y2 - cropBox.y1 > mediaBox.y2 - mediaBox.y1) {
            cropBox.y1 = mediaBox.y1;
            cropBox.y2 = mediaBox.y2;
        }
    }
    bleedBox = trimBox = artBox = cropBox;
    readBox(dict, "BleedBox", &bleedBox);
    readBox(dict, "TrimBox", &trimBox);
    readBox(dict, "ArtBox", &artBox);
    const Object turn = dict->lookup("Rotate");
    if (turn.isInt()) rotate = turn.getInt();
    rotate %= 360;
    if (rotate < 0) rotate += 360;
    lastModified = dict->lookup("LastModified");
    boxColorInfo = dict->lookup("BoxColorInfo");
    group = dict->lookup("Group");
    metadata = dict->lookup("Metadata");
    pieceInfo = dict->lookup("PieceInfo");
    separationInfo = dict->lookup("SeparationInfo");
    Object own = dict->lookup("Resources");
    if (own.isDict()) resources = std::move(own);
}

PageAttrs::~PageAttrs() = default;

// Four numbers, not all zero; false leaves box as it was.
bool PageAttrs::readBox(Dict* dict, const char* key, PDFRectangle* box) {
    const Object array = dict->lookup(key);
    if (!array.isArray() || array.arrayGetLength() != 4) return false;
    double v[4];
    bool numbers = true;
    for (int i = 0; i < 4; ++i) {
        const Object n = array.arrayGet(i);
        numbers = numbers && n.isNum();
        v[i] = n.isNum() ? n.getNum() : 0;
    }
    if (!numbers || (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0)) return false;
    *box = Normalized(v[0], v[1], v[2], v[3]);
    return true;
}
