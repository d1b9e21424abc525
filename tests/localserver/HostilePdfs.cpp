/*
 * Builds PDF documents in memory for tests: well-formed ones, and ones that loop, nest deeply,
 * inflate hugely or are damaged at random. Documents are assembled from numbered object bodies,
 * and the finishing step measures each object's offset while writing, so a hand-made fault is not
 * masked by a wrong table. Objects that refer to one another reserve their numbers first and get
 * their bodies later. The one-page documents share a skeleton whose page body has to be set before
 * finishing. Random damage works on the finished bytes instead and leaves offsets and lengths as
 * they were.
 */
#include "tests/localserver/HostilePdfs.h"

#include <zlib.h>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace vbk::test {

namespace {

// Numbered objects, a cross-reference table with true offsets, a trailer.
class PdfBuilder {
public:
    // Numbers start at 1, since entry 0 of the cross-reference table is the head of the free list.
    // The returned number is the body's index plus one.
    int add(std::string body) {
        objects_.push_back(std::move(body));
        return static_cast<int>(objects_.size());
    }
    // Takes a number now so that other bodies can refer to it; the body stays empty until set() is
    // called.
    int reserve() { return add({}); }
    // A number that was never handed out makes at() throw std::out_of_range.
    void set(int number, std::string body) { objects_.at(number - 1) = std::move(body); }

    // selfPrev: the trailer's /Prev points back at this same table.
    std::string finish(int root, bool selfPrev = false) const {
        std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            // Taken before the object is appended, so it points at the object's own number. The
            // header is 9 + 6 bytes long, which puts object 1 at offset 15.
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (std::size_t offset : offsets) {
            // Each entry must be exactly 20 bytes, because readers may find entry n by
            // multiplication; hence the ten padded digits and the space before the newline. Offset
            // 15 becomes "0000000015 00000 n ".
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            out += entry;
        }
        out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) + " 0 R";
        if (selfPrev) out += " /Prev " + std::to_string(xref);
        out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<std::string> objects_;
};

std::string Ref(int number) {
    return std::to_string(number) + " 0 R";
}

// The length counts the data alone, not the newline before endstream. The extra keys follow the
// number directly, so they have to begin with a space.
std::string Stream(const std::string& data, const std::string& extra = {}) {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Unescaped, these would end or unbalance the parenthesised string: "a)b" is written as
        // "a\)b".
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The name F1 must match the key that Page() puts in the font resources.
std::string ShowText(const std::string& text) {
    return "BT /F1 12 Tf 72 720 Td (" + Escaped(text) + ") Tj ET\n";
}

std::string Page(int parent, int font, int contents, const std::string& extraResources = {}) {
    return "<< /Type /Page /Parent " + Ref(parent) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
           Ref(font) + " >>" + extraResources + " >> /Contents " + Ref(contents) + " >>";
}

const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A catalog, a page tree of one page and its font; the page's contents are given.
struct OnePage {
    PdfBuilder pdf;
    int catalog, pages, font, page;
    // The order here fixes the numbers: catalog 1, pages 2, font 3, page 4, so the next object
    // added is 5. A body given for the page tree replaces the default one, which lists the single
    // page.
    explicit OnePage(const std::string& pagesBody = {}) {
        catalog = pdf.reserve();
        pages = pdf.reserve();
        font = pdf.add(kFont);
        page = pdf.reserve();
        pdf.set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
        pdf.set(pages, pagesBody.empty() ? "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 >>" : pagesBody);
    }
    // Adds the contents, fills in the reserved page and finishes the document. The page tree is
    // left alone, so a caller may replace it beforehand.
    std::string withContents(const std::string& contentsBody, const std::string& extraResources = {}) {
        const int contents = pdf.add(contentsBody);
        pdf.set(page, Page(pages, font, contents, extraResources));
        return pdf.finish(catalog);
    }
};

// Deflates unit repeated until total bytes, without holding the inflated text.
std::string DeflateRepeated(const std::string& unit, std::size_t total) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit");
    // Holds whole units up to at least 1 MiB, so that blocks fed one after another join without a
    // seam. Only the last block may be cut inside a unit.
    std::string block;
    while (block.size() < (1u << 20)) block += unit;
    std::string out;
    char buffer[1 << 16];
    std::size_t fed = 0;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t take = std::min(block.size(), total - fed);
        fed += take;
        // Z_FINISH goes with the last input. A total of two and a half blocks is fed as two full
        // blocks without a flush and a half with it; a total of 0 finishes at once with an empty
        // stream.
        flush = fed >= total ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = static_cast<uInt>(take);
        // A full output buffer means deflate may have more to give. Leaving earlier would lose
        // output, or drop input when the next round resets next_in.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Applies one of six kinds of damage in place, at a random position.
void Damage(std::string& doc, std::mt19937& rng) {
    // Gives 0 to n - 1. The case of n = 0 is handled apart because n - 1 would wrap round to the
    // largest size.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::size_t at = pick(doc.size());
    switch (pick(6)) {
        case 0: doc[at] = static_cast<char>(rng()); break;
        case 1: doc.erase(at, 1 + pick(64)); break;
        case 2: doc.insert(at, doc.substr(pick(doc.size()), 1 + pick(128))); break;
        case 3:
            // The count is drawn once, in the initialiser; in the condition it would be drawn anew
            // on every turn.
            for (std::size_t i = 0, n = 1 + pick(32); i < n; ++i)
                doc.insert(doc.begin() + at, static_cast<char>(rng()));
            break;
        case 4: doc.resize(at); break;
        case 5: {  // a number somewhere becomes absurd
            // Takes the first digit at or after the position, and changes nothing if none follows.
            // Hitting the 1 of "12" gives "-12" or eleven nines followed by the 2.
            const std::size_t digit = doc.find_first_of("0123456789", at);
            if (digit != std::string::npos) doc.replace(digit, 1, pick(2) ? "99999999999" : "-1");
            break;
        }
    }
}

}  // namespace

// The pages share one font object and each brings two of its own: for two texts, contents 4 and 6
// and pages 5 and 7, so the kids are "5 0 R 7 0 R". The tree is written last, when the kids are
// known.
std::string ValidPdf(const std::vector<std::string>& pageTexts) {
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int font = pdf.add(kFont);
    std::string kids;
    for (const std::string& text : pageTexts) {
        const int contents = pdf.add(Stream(ShowText(text)));
        kids += Ref(pdf.add(Page(pages, font, contents))) + " ";
    }
    pdf.set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageTexts.size()) + " >>");
    return pdf.finish(catalog);
}

// The stream's length is that of the compressed data; the given size appears only once a reader
// inflates it.
HostileDocument DecompressionBomb(std::size_t inflatedBytes) {
    const std::string data = DeflateRepeated("BT /F1 12 Tf 72 720 Td (All work and no play) Tj ET\n", inflatedBytes);
    return {"bomb.pdf", OnePage().withContents(Stream(data, " /Filter /FlateDecode"))};
}

const char* const kBitmapBombText = "Text beside the bitmap";

HostileDocument BitmapBomb() {
    // Segment headers (number, type, no referred-to segments, page 1, data length):
    // the page information (48) of 100000 x 100000 pixels, then the end of the page (49).
    const auto segment = [](int number, int type, const std::string& data) {
        std::string out;
        // Most significant byte first: the 19 bytes of page information give a length field of 0 0
        // 0 19.
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((number >> shift) & 0xFF);
        out += {static_cast<char>(type), '\0', '\1'};
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
        return out + data;
    };
    // The length is passed because the literal starts with a zero byte, at which a plain C string
    // would end.
    const std::string side("\0\x01\x86\xA0", 4);  // 100000
    const std::string info = side + side + std::string(8, '\0') + std::string(3, '\0');
    // These 41 bytes declare 10,000,000,000 pixels, which at one bit each take 1.25 GB.
    const std::string jbig2 = segment(0, 48, info) + segment(1, 49, "");
    OnePage doc;
    const int text = doc.pdf.add(Stream(ShowText(kBitmapBombText)));
    const int bitmap = doc.pdf.add(Stream(jbig2, " /Filter /JBIG2Decode"));
    // Page() takes a single contents object, so the body is written out here with two: the text
    // first, then the bitmap.
    doc.pdf.set(doc.page, "<< /Type /Page /Parent " + Ref(doc.pages) +
                              " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + Ref(doc.font) +
                              " >> >> /Contents [" + Ref(text) + " " + Ref(bitmap) + "] >>");
    return {"bitmap-bomb.pdf", doc.pdf.finish(doc.catalog)};
}

std::vector<HostileDocument> WithoutAPageToRead() {
    std::vector<HostileDocument> docs;
    for (const char* kid : {"99 0 R", "42"}) {
        // The replaced tree no longer points at page 4, which is still written with its text but
        // can't be reached through the kids.
        OnePage doc("<< /Type /Pages /Kids [" + std::string(kid) + "] /Count 1 >>");
        docs.push_back({std::string("kid-") + (kid[1] == ' ' ? "missing" : "a-number") + ".pdf",
                        doc.withContents(Stream(ShowText("never read")))});
    }
    {  // the page's dictionary fuzzed into an array
        OnePage doc;
        const int contents = doc.pdf.add(Stream(ShowText("never read")));
        doc.pdf.set(doc.page, "[/Type /Page /Parent " + Ref(doc.pages) + " /Contents " + Ref(contents) + "]");
        docs.push_back({"page-an-array.pdf", doc.pdf.finish(doc.catalog)});
    }
    // The literal numbers rely on OnePage's order: 4 is its page, and 5 is the page added next.
    // Page 4 gets an empty contents stream, while page 5 has no contents at all.
    OnePage blank("<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>");
    blank.pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    docs.push_back({"blank-pages.pdf", blank.withContents(Stream(""))});
    return docs;
}

std::vector<HostileDocument> MalformedStructures() {
    std::vector<HostileDocument> docs;
    const std::string text = Stream(ShowText("structure"));
    // A reader that recurses once per level would go 100000 calls deep. The brackets are balanced,
    // so depth is the trouble and not a missing end.
    constexpr int depth = 100000;
    docs.push_back(
        {"nested-arrays.pdf", OnePage().withContents(text, " /Deep " + Repeat("[", depth) + Repeat("]", depth))});
    docs.push_back(
        {"nested-dicts.pdf", OnePage().withContents(text, " /Deep " + Repeat("<< /A ", depth) + Repeat(">> ", depth))});
    {  // the contents are a reference to a reference to the first
        OnePage doc;
        const int a = doc.pdf.reserve(), b = doc.pdf.reserve();
        // Object 5 says only "6 0 R" and object 6 only "5 0 R", so following them never arrives at
        // a stream.
        doc.pdf.set(a, Ref(b));
        doc.pdf.set(b, Ref(a));
        doc.pdf.set(doc.page, Page(doc.pages, doc.font, a));
        docs.push_back({"reference-loop.pdf", doc.pdf.finish(doc.catalog)});
    }
    {  // a stream whose length is the stream itself
        OnePage doc;
        const int s = doc.pdf.reserve();
        // Written by hand because Stream() would put in the true length. Finding the length here
        // means reading the object whose length is being sought.
        doc.pdf.set(s, "<< /Length " + Ref(s) + " >>\nstream\n" + ShowText("length") + "\nendstream");
        doc.pdf.set(doc.page, Page(doc.pages, doc.font, s));
        docs.push_back({"length-loop.pdf", doc.pdf.finish(doc.catalog)});
    }
    {  // the page tree lists itself among its kids
        OnePage doc;
        doc.pdf.set(doc.pages, "<< /Type /Pages /Kids [" + Ref(doc.pages) + " " + Ref(doc.page) + "] /Count 2 >>");
        docs.push_back({"tree-self.pdf", doc.withContents(text)});
    }
    {  // two page-tree nodes that are each other's kid
        OnePage doc;
        // Takes number 5, so the contents added by withContents() become 6.
        const int inner = doc.pdf.reserve();
        doc.pdf.set(doc.pages, "<< /Type /Pages /Kids [" + Ref(inner) + "] /Count 1 >>");
        doc.pdf.set(inner, "<< /Type /Pages /Parent " + Ref(doc.pages) + " /Kids [" + Ref(doc.pages) + " " +
                               Ref(doc.page) + "] /Count 1 >>");
        docs.push_back({"tree-cycle.pdf", doc.withContents(text)});
    }
    // The largest signed 32-bit number, one far beyond it, and a negative one, each claimed for a
    // tree with a single page. They are kept as text so that they reach the file unchanged.
    for (const char* count : {"2147483647", "99999999999999", "-7"}) {
        OnePage doc;
        doc.pdf.set(doc.pages, "<< /Type /Pages /Kids [" + Ref(doc.page) + "] /Count " + count + " >>");
        docs.push_back({std::string("count-") + count + ".pdf", doc.withContents(text)});
    }
    {  // the cross-reference table names itself as its predecessor
        OnePage doc;
        // Put together without withContents(), which finishes the document with no /Prev.
        const int contents = doc.pdf.add(text);
        doc.pdf.set(doc.page, Page(doc.pages, doc.font, contents));
        docs.push_back({"xref-loop.pdf", doc.pdf.finish(doc.catalog, true)});
    }
    return docs;
}

std::vector<HostileDocument> Mutations(const std::string& valid, int count, unsigned seed) {
    // One generator runs through all the documents, so each depends on the draws before it.
    // Raising the count with the same seed keeps the earlier documents as they were.
    std::mt19937 rng(seed);
    std::vector<HostileDocument> docs;
    for (int i = 0; i < count; ++i) {
        std::string doc = valid;
        // Each document starts from a fresh copy and takes one to four damages, which may fall on
        // top of each other.
        for (unsigned damages = 1 + rng() % 4; damages > 0; --damages) Damage(doc, rng);
        char name[32];
        std::snprintf(name, sizeof name, "mutation-%03d.pdf", i);
        docs.push_back({name, doc});
    }
    return docs;
}

}  // namespace vbk::test
