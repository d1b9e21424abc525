#include "pagemill/PageFonts.h"

#include <poppler/Annot.h>
#include <poppler/Gfx.h>
#include <poppler/GfxFont.h>
#include <poppler/OutputDev.h>
#include <poppler/Page.h>
#include <poppler/XRef.h>

#include <vector>

namespace pagemill {
namespace {

// Poppler keeps the members through which its resources hold their fonts to
// itself. An explicit instantiation may name a private member (the standard
// leaves access unchecked there), so these reach them without changing a byte
// of poppler, and fail to compile against one whose members differ.
template <typename Tag, typename Tag::type Member>
struct Reach {
    friend typename Tag::type Reached(Tag) { return Member; }
};
struct GfxResourceStack {
    using type = GfxResources* Gfx::*;
    friend type Reached(GfxResourceStack);
};
struct ResourceFonts {
    using type = GfxFontDict* GfxResources::*;
    friend type Reached(ResourceFonts);
};
struct DictFonts {
    using type = std::vector<std::shared_ptr<GfxFont>> GfxFontDict::*;
    friend type Reached(DictFonts);
};
template struct Reach<GfxResourceStack, &Gfx::res>;
template struct Reach<ResourceFonts, &GfxResources::fonts>;
template struct Reach<DictFonts, &GfxFontDict::fonts>;

}  // namespace

KeptFonts::KeptFonts() = default;

KeptFonts::~KeptFonts() = default;

void KeptFonts::display(Page& page, OutputDev& out) {
    ++page_;
    draw(page, out);
    if (fonts_.size() > kMostKept) std::erase_if(fonts_, [&](const auto& kept) { return kept.second.page != page_; });
}

// Page::displaySlice without a slice, step for step.
void KeptFonts::draw(Page& page, OutputDev& out) {
    PDFDoc* doc = page.getDoc();
    int rotate = page.getRotate();
    if (rotate >= 360)
        rotate -= 360;
    else if (rotate < 0)
        rotate += 360;
    PDFRectangle box;
    bool crop = false;
    page.makeBox(72, 72, rotate, true, out.upsideDown(), -1, -1, -1, -1, &box, &crop);
    const PDFRectangle* cropBox = page.getCropBox();
    if (!crop) crop = (box == *cropBox) && out.needClipToCropBox();

    XRef* xref = doc->getXRef();
    Dict* resources = page.getResourceDict();
    std::optional<Fonts> fonts = resources ? fontsOf(xref, resources) : std::nullopt;
    // When the fonts come from here, Gfx is given the resources with an empty
    // font dictionary, for which poppler makes the (empty) holder they go in.
    Object emptyFonts;
    if (fonts) {
        emptyFonts = Object(resources->copy(xref));
        emptyFonts.dictSet("Font", Object(new Dict(xref)));
        resources = emptyFonts.getDict();
    }
    auto gfx = std::make_unique<Gfx>(doc, &out, page.getNum(), resources, 72, 72, &box, crop ? cropBox : nullptr,
                                     rotate, nullptr, nullptr, nullptr);
    if (fonts) {
        GfxResources* stack = gfx.get()->*Reached(GfxResourceStack{});
        GfxFontDict* holder = stack->*Reached(ResourceFonts{});
        if (holder) holder->*Reached(DictFonts{}) = std::move(*fonts);
    }

    Object contents = page.getContents();
    if (!contents.isNull()) {
        gfx->saveState();
        gfx->display(&contents);
        gfx->restoreState();
    } else {
        out.dump();  // what an empty page gets
    }
    Annots* annots = page.getAnnots();
    if (!annots->getAnnots().empty()) {
        for (Annot* annot : annots->getAnnots()) annot->draw(gfx.get(), false);
        out.dump();
    }
}

// The fonts of the page's resources as poppler's GfxFontDict would hold them,
// in their order; nothing when poppler is to build them itself.
std::optional<KeptFonts::Fonts> KeptFonts::fontsOf(XRef* xref, Dict* resources) {
    const Object fontDict = resources->lookup("Font");
    if (!fontDict.isDict()) return std::nullopt;
    Dict* dict = fontDict.getDict();
    Fonts fonts;
    fonts.reserve(static_cast<std::size_t>(dict->getLength()));
    for (int i = 0; i < dict->getLength(); ++i) {
        const Object& ref = dict->getValNF(i);
        // Poppler names a font without a reference by a hash of its own.
        if (!ref.isRef()) return std::nullopt;
        fonts.push_back(font(xref, dict->getKey(i), ref.getRef()));
    }
    return fonts;
}

// As GfxFontDict builds each font: none for what is no dictionary or no usable font.
std::shared_ptr<GfxFont> KeptFonts::font(XRef* xref, const char* tag, Ref ref) {
    Key key{tag, ref.num, ref.gen, -1, -1};
    if (ref.num >= 0 && ref.num < xref->getNumObjects()) {
        const XRefEntry* entry = xref->getEntry(ref.num, false);
        std::get<3>(key) = static_cast<int>(entry->type);
        std::get<4>(key) = entry->offset;
    }
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.page = page_;
        return it->second.font;
    }
    const Object dict = xref->fetch(ref);
    std::shared_ptr<GfxFont> made;
    if (dict.isDict()) {
        made = GfxFont::makeFont(xref, tag, ref, dict.getDict());
        if (made && !made->isOk()) made.reset();
    }
    fonts_.emplace(std::move(key), Kept{made, page_});
    return made;
}

}  // namespace pagemill
