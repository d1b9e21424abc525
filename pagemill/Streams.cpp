#include "pagemill/Streams.h"

#include <libdeflate.h>
#include <poppler/Catalog.h>
#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Parser.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pagemill {
namespace {

// A stream larger than this inflated is left to poppler, which reads it piece
// by piece; so is what a page holds beyond the second figure, and what a page
// refers to beyond the third: a hostile page costs no more than poppler makes it.
constexpr std::size_t kLargestStream = std::size_t{32} << 20;
constexpr std::size_t kMostForAPage = std::size_t{64} << 20;
constexpr int kMostObjectsLookedAt = 4096;
// Nesting of forms followed; poppler stops drawing much earlier.
constexpr int kDeepestForm = 8;
// Nesting of arrays and dictionaries within an object looked through for references.
constexpr int kDeepestNoted = 8;

// A stream over inflated bytes that it keeps alive: poppler drops the stream
// whenever it likes, and the bytes go with the last holder.
struct HeldBytes {
    std::shared_ptr<const std::vector<char>> bytes;
};

class HeldMemStream : private HeldBytes, public MemStream {
public:
    HeldMemStream(std::shared_ptr<const std::vector<char>> held, Object&& dict)
        : HeldBytes{std::move(held)},
          MemStream(bytes->data(), 0, static_cast<Goffset>(bytes->size()), std::move(dict)) {}
};

// The first entry of key, or of its short form; what poppler's filters read.
Object Entry(Dict* dict, const char* key, const char* shortKey) {
    Object value = dict->lookup(key);
    if (value.isNull()) value = dict->lookup(shortKey);
    return value;
}

// FlateDecode alone, without parameters: what inflating undoes completely.
bool PlainFlate(Dict* dict) {
    Object filter = Entry(dict, "Filter", "F");
    if (filter.isArray() && filter.arrayGetLength() == 1) filter = filter.arrayGet(0);
    if (!filter.isName("FlateDecode") && !filter.isName("Fl")) return false;
    Object params = Entry(dict, "DecodeParms", "DP");
    if (params.isArray() && params.arrayGetLength() == 1) params = params.arrayGet(0);
    return params.isNull();
}

bool IsImageOnlyFilter(const Object& name) {
    static constexpr const char* kImageOnly[] = {"JBIG2Decode", "DCTDecode",      "DCT",
                                                 "JPXDecode",   "CCITTFaxDecode", "CCF"};
    for (const char* filter : kImageOnly)
        if (name.isName(filter)) return true;
    return false;
}

}  // namespace

bool ImageOnlyFilter(Dict* dict) {
    if (!dict) return false;
    const Object filter = Entry(dict, "Filter", "F");
    if (!filter.isArray()) return IsImageOnlyFilter(filter);
    for (int i = 0; i < filter.arrayGetLength(); ++i)
        if (IsImageOnlyFilter(filter.arrayGetNF(i))) return true;
    return false;
}

bool FastInflateEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("PAGEMILL_FAST_INFLATE");
        return !(value && std::strcmp(value, "0") == 0);
    }();
    return enabled;
}

PageStreams::PageStreams(PDFDoc& doc, SharedStreams& shared)
    : doc_(doc), shared_(shared), enabled_(FastInflateEnabled() && doc.getXRef() && !doc.getXRef()->isEncrypted()) {
    if (enabled_) decompressor_ = libdeflate_alloc_decompressor();
}

PageStreams::~PageStreams() {
    restore();
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

void PageStreams::prepare(int pageNumber) {
    Catalog* catalog = doc_.getCatalog();
    prepare(catalog ? catalog->getPage(pageNumber) : nullptr);
}

void PageStreams::prepare(Page* page) {
    restore();
    replaced_ = 0;
    pageBytes_ = 0;
    lookedAt_ = 0;
    if (!page) return;
    // Poppler reads a page's fonts before its contents, and so do we: should
    // either make it repair the table, it does so at the same point as before.
    std::set<std::pair<int, int>> forms;
    resources(page->getResourceDict(), 0, forms);
    const Object pageDict = doc_.getXRef()->fetch(page->getRef());
    if (!pageDict.isDict()) return;
    note(pageDict.getDict());
    const Object& contents = pageDict.dictLookupNF("Contents");
    if (contents.isArray()) {
        for (int i = 0; i < contents.arrayGetLength(); ++i) replacePageStream(contents.arrayGetNF(i));
    } else {
        replacePageStream(contents);
    }
    liftMixed();
}

// Records the numbers that value refers to with a generation other than the
// table's, through its arrays and dictionaries (not through references).
void PageStreams::note(const Object& value, int depth) {
    if (value.isRef()) {
        const Ref ref = value.getRef();
        XRef* xref = doc_.getXRef();
        if (ref.num >= 0 && ref.num < xref->getNumObjects() && xref->getEntry(ref.num, false)->gen != ref.gen)
            if (mixed_.insert(ref.num).second) newlyMixed_.push_back(ref.num);
    } else if (value.isArray() && depth < kDeepestNoted) {
        for (int i = 0; i < value.arrayGetLength(); ++i) note(value.arrayGetNF(i), depth + 1);
    } else if (value.isDict() && depth < kDeepestNoted) {
        note(value.getDict(), depth + 1);
    }
}

void PageStreams::note(Dict* dict, int depth) {
    if (!dict) return;
    for (int i = 0; i < dict->getLength(); ++i)
        if (std::strcmp(dict->getKey(i), "Parent") != 0) note(dict->getValNF(i), depth);
}

// Gives back to poppler what was put in place for a number also referred to
// with another generation; emptied pictures stay empty (poppler finds no text
// in either). Only numbers found mixed since the last time can hold anything:
// nothing is put in place for a number already known to be mixed.
void PageStreams::liftMixed() {
    XRef* xref = doc_.getXRef();
    const Object none(objNull);
    std::vector<int> lifted;
    lifted.swap(newlyMixed_);
    for (int num : lifted) {
        if (num >= xref->getNumObjects() || refused_.count(num)) continue;
        XRefEntry* entry = xref->getEntry(num, false);
        if (entry->obj.isNull()) continue;
        xref->setModifiedObject(&none, {num, entry->gen});
        xref->getEntry(num)->setFlag(XRefEntry::Updated, false);
    }
}

void PageStreams::restore() {
    XRef* xref = doc_.getXRef();
    const Object none(objNull);
    for (const Ref& ref : pageRefs_) {
        // A table repaired meanwhile may have fewer entries.
        if (ref.num >= xref->getNumObjects()) continue;
        xref->setModifiedObject(&none, ref);
        xref->getEntry(ref.num)->setFlag(XRefEntry::Updated, false);
    }
    pageRefs_.clear();
    refused_.clear();
    // A large stream (a font program, mostly, read once per document) does not
    // keep its room for the rest of the document; a page's contents fit in this.
    if (scratchSize_ > (std::size_t{256} << 10)) {
        scratch_.reset();
        scratchSize_ = 0;
    }
}

// Forms are drawn only when used, so what they refer to is fetched only where
// that cannot make poppler repair the table (see readable).
void PageStreams::resources(Dict* res, int depth, std::set<std::pair<int, int>>& forms) {
    if (!res) return;
    note(res);
    if (depth == 0) {
        // The page's fonts poppler loads in full, whether the page uses them or not.
        Object fontDict = res->lookup("Font");
        if (fontDict.isDict()) fonts(fontDict.getDict());
    }
    const Object& xobjectsRef = res->lookupNF("XObject");
    if (depth > 0 && xobjectsRef.isRef() && !readable(xobjectsRef.getRef())) return;
    Object xobjects = res->lookup("XObject");
    if (!xobjects.isDict()) return;
    for (int i = 0; i < xobjects.dictGetLength() && ++lookedAt_ <= kMostObjectsLookedAt; ++i) {
        const Object& ref = xobjects.dictGetValNF(i);
        if (!ref.isRef() || !forms.insert({ref.getRef().num, ref.getRef().gen}).second) continue;
        if (!readable(ref.getRef())) continue;
        Object form = doc_.getXRef()->fetch(ref.getRef());
        // Images stay as they are: their data is not read for text.
        if (!form.isStream() || !form.streamGetDict()->lookup("Subtype").isName("Form")) continue;
        note(form.streamGetDict());
        replacePageStream(ref);
        if (depth + 1 >= kDeepestForm) continue;
        const Object& sub = form.streamGetDict()->lookupNF("Resources");
        if (sub.isRef() && !readable(sub.getRef())) continue;
        Object subResources = form.streamGetDict()->lookup("Resources");
        if (subResources.isDict()) resources(subResources.getDict(), depth + 1, forms);
    }
}

void PageStreams::fonts(Dict* fontDict) {
    for (int i = 0; i < fontDict->getLength() && ++lookedAt_ <= kMostObjectsLookedAt; ++i) {
        const Object& ref = fontDict->getValNF(i);
        if (ref.isRef() && sharedDone_.count({ref.getRef().num, ref.getRef().gen})) continue;
        Object font = fontDict->getVal(i);
        if (font.isDict()) {
            note(font.getDict());
            this->font(font.getDict(), 0);
        }
        if (ref.isRef()) sharedDone_.insert({ref.getRef().num, ref.getRef().gen});
    }
}

// What poppler reads of a font for its text: the program of a simple Type 1
// font (for its built-in encoding), the character maps, and CID-to-glyph maps.
void PageStreams::font(Dict* font, int depth) {
    replaceShared(font->lookupNF("ToUnicode"));
    if (depth == 0) {
        const Object& encoding = font->lookupNF("Encoding");
        if (encoding.isRef()) replaceShared(encoding);
        Object descendants = font->lookup("DescendantFonts");
        if (descendants.isArray() && descendants.arrayGetLength() > 0) {
            Object descendant = descendants.arrayGet(0);
            if (descendant.isDict()) {
                note(descendant.getDict());
                this->font(descendant.getDict(), depth + 1);
            }
            return;
        }
        Object descriptor = font->lookup("FontDescriptor");
        if (!descriptor.isDict()) return;
        note(descriptor.getDict());
        replaceShared(descriptor.dictLookupNF("FontFile"));
        replaceShared(descriptor.dictLookupNF("FontFile3"));
    } else {
        replaceShared(font->lookupNF("CIDToGIDMap"));
    }
}

// Whether fetching ref reads it where the table says without poppler taking
// its repair path: as XRef::fetch checks an entry, before it is fetched.
bool PageStreams::readable(const Ref& ref) const {
    XRef* xref = doc_.getXRef();
    if (ref.num < 0 || ref.num >= xref->getNumObjects()) return false;
    XRefEntry* entry = xref->getEntry(ref.num, false);
    if (entry->type != xrefEntryUncompressed || entry->gen != ref.gen || entry->offset < 0 || !entry->obj.isNull())
        return false;
    BaseStream* file = doc_.getBaseStream();
    Parser parser(xref, file->makeSubStream(file->getStart() + entry->offset, false, 0, Object(objNull)), true);
    const Object num = parser.getObj(), gen = parser.getObj(), obj = parser.getObj();
    return num.isInt() && num.getInt() == ref.num && gen.isInt() && gen.getInt() == ref.gen && obj.isCmd("obj");
}

void PageStreams::replacePageStream(const Object& ref) {
    if (!ref.isRef() || !readable(ref.getRef())) return;
    Object original = doc_.getXRef()->fetch(ref.getRef());
    if (original.isStream() && ImageOnlyFilter(original.streamGetDict())) {
        static const auto kNothing = std::make_shared<const std::vector<char>>();
        put(ref.getRef(), original, kNothing);
        pageRefs_.push_back(ref.getRef());
        refused_.insert(ref.getRef().num);
        return;
    }
    if (mixed_.count(ref.getRef().num)) return;
    if (pageBytes_ >= kMostForAPage) return;
    std::shared_ptr<const std::vector<char>> bytes = inflate(original, kMostForAPage - pageBytes_);
    if (!bytes) return;
    pageBytes_ += bytes->size();
    put(ref.getRef(), original, bytes);
    pageRefs_.push_back(ref.getRef());
}

void PageStreams::replaceShared(const Object& ref) {
    if (!decompressor_ || !ref.isRef() || !sharedDone_.insert({ref.getRef().num, ref.getRef().gen}).second) return;
    if (mixed_.count(ref.getRef().num) || !readable(ref.getRef())) return;
    XRef* xref = doc_.getXRef();
    const long long offset = xref->getEntry(ref.getRef().num)->offset;
    Object original = xref->fetch(ref.getRef());
    const SharedStreams::Bytes bytes = shared_.get({ref.getRef().num, ref.getRef().gen, offset}, [&](std::size_t room) {
        return SharedStreams::Bytes(inflate(original, room));
    });
    if (bytes) put(ref.getRef(), original, bytes);
}

std::shared_ptr<std::vector<char>> PageStreams::inflate(Object& stream, std::size_t limit) {
    if (!decompressor_ || limit == 0 || !stream.isStream() || !PlainFlate(stream.streamGetDict())) return nullptr;
    Stream* raw = stream.getStream()->getUndecodedStream();
    if (!raw || raw == stream.getStream()) return nullptr;
    std::vector<unsigned char> in;
    raw->reset();
    for (;;) {
        const std::size_t done = in.size();
        in.resize(done + 65536);
        const int n = raw->doGetChars(65536, in.data() + done);
        in.resize(done + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    raw->close();
    limit = std::min(limit, kLargestStream);
    std::size_t room = std::min(std::max<std::size_t>(in.size() * 8, 1 << 16), limit);
    for (;;) {
        // Not filled first: only the pages libdeflate writes take memory.
        if (scratchSize_ < room) {
            scratch_.reset();
            scratch_ = std::make_unique_for_overwrite<char[]>(room);
            scratchSize_ = room;
        }
        std::size_t out = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress(decompressor_, in.data(), in.size(), scratch_.get(), room, &out);
        if (r == LIBDEFLATE_SUCCESS) return std::make_shared<std::vector<char>>(scratch_.get(), scratch_.get() + out);
        // Damaged data is poppler's to read: it gives what it can, as before.
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit) return nullptr;
        room = std::min(room * 4, limit);
    }
}

void PageStreams::put(const Ref& ref, Object& original, const std::shared_ptr<const std::vector<char>>& bytes) {
    XRef* xref = doc_.getXRef();
    Dict* dict = original.streamGetDict()->copy(xref);
    for (const char* key : {"Filter", "F", "DecodeParms", "DP", "DL"}) dict->remove(key);
    dict->set("Length", Object(static_cast<int>(bytes->size())));
    Object replacement(static_cast<Stream*>(new HeldMemStream(bytes, Object(dict))));
    xref->setModifiedObject(&replacement, ref);
    // Poppler repairs a damaged table only while nothing in it is marked as changed.
    xref->getEntry(ref.num)->setFlag(XRefEntry::Updated, false);
    ++replaced_;
}

}  // namespace pagemill
