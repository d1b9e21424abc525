// A page drawn for its text as poppler's Page::display draws it, with the fonts
// of the page's resources kept from page to page of one thread's document.
// Internal header.
//
// Poppler builds every font of a page's resources again for every page it
// draws (its encodings, widths and character maps: a fifth of a page's time)
// and offers no way to hand it fonts already built. A font is built from its
// dictionary alone, so the one built for an earlier page is the one poppler
// would build now: it is given to the page's resources in place of a new one.
// Fonts named directly in a font dictionary (no reference to key them by),
// and those of forms, patterns and annotations, poppler builds as before.
#pragma once

#include <poppler/PDFDoc.h>  // Ref, and the object headers in the order they need

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class GfxFont;
class OutputDev;
class Page;

namespace pagemill {

class KeptFonts {
public:
    KeptFonts();
    ~KeptFonts();
    KeptFonts(const KeptFonts&) = delete;
    KeptFonts& operator=(const KeptFonts&) = delete;

    // What page->display(out, 72, 72, 0, true, false, false) does: the page at
    // 72 dpi over its media box, unrotated, not cropped, its annotations drawn.
    void display(Page& page, OutputDev& out);

    // Fonts held now (for tests).
    std::size_t kept() const { return fonts_.size(); }

    // Beyond this many fonts, those the last page did not name are let go: a
    // document that gives every page fonts of its own holds no more than this.
    static constexpr std::size_t kMostKept = 128;

private:
    void draw(Page& page, OutputDev& out);
    using Fonts = std::vector<std::shared_ptr<GfxFont>>;
    std::optional<Fonts> fontsOf(XRef* xref, Dict* resources);
    std::shared_ptr<GfxFont> font(XRef* xref, const char* tag, Ref ref);

    // The resource name, the reference, and where the table had the object
    // when it was built (a table poppler rebuilt finds fonts anew).
    using Key = std::tuple<std::string, int, int, int, long long>;
    struct Kept {
        std::shared_ptr<GfxFont> font;
        unsigned page = 0;  // the last page that named it
    };
    std::map<Key, Kept> fonts_;
    unsigned page_ = 0;  // pages drawn
};

}  // namespace pagemill
