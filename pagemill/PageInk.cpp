#include "pagemill/PageInk.h"

#include "pagemill/Streams.h"

#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Parser.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace pagemill {
namespace {

// The operators that draw nothing by themselves: state, paths not yet painted,
// clipping, text positioning and marked content. Any other, including one
// unknown here, is taken to paint.
bool DrawsNothing(const char* op) {
    static constexpr std::string_view kQuiet[] = {
        "q",  "Q",  "cm", "w",  "J",  "j",   "M",   "d",  "ri", "i",  "gs", "CS", "cs",  "SC", "SCN", "sc", "scn",
        "G",  "g",  "RG", "rg", "K",  "k",   "BT",  "ET", "Tc", "Tw", "Tz", "TL", "Tf",  "Tr", "Ts",  "Td", "TD",
        "Tm", "T*", "m",  "l",  "c",  "v",   "y",   "h",  "re", "n",  "W",  "W*", "MP",  "DP", "BMC", "BDC", "EMC"};
    return std::find(std::begin(kQuiet), std::end(kQuiet), std::string_view(op)) != std::end(kQuiet);
}

}  // namespace

bool PageMayPaint(PDFDoc& doc, int pageNumber) {
    return PageMayPaint(doc, doc.getPage(pageNumber));
}

bool PageMayPaint(PDFDoc& doc, Page* page) {
    // Beyond this many objects the contents are taken to paint rather than read on.
    constexpr int kMostObjects = 1 << 20;
    if (!page) return true;
    const Object annots = page->getAnnotsObject();
    if (!annots.isNull() && !(annots.isArray() && annots.arrayGetLength() == 0)) return true;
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
