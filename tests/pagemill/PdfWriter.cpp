/*
 * Turns pages of positioned UTF-8 lines into the bytes of a PDF in two steps. The first makes the
 * object bodies as plain strings, which a caller may rewrite or extend; the second numbers them by
 * position and records their byte offsets. All the pages share one font and one character
 * encoding, filled while the content streams are written, so the font object can only be made
 * after the last stream.
 */
#include "tests/pagemill/PdfWriter.h"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace pmtest {
namespace {

std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits: 0xC3
        // 0xA9 gives extra 1, mask 0x1F, and 3 << 6 | 0x29 = 0xE9.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Codes 32..126 are ASCII through WinAnsiEncoding; every other character gets
// a code from 128 up, named uniXXXX so a reader maps it back to Unicode.
class FontEncoding {
public:
    unsigned char code(char32_t cp) {
        if (cp >= 32 && cp < 127) return static_cast<unsigned char>(cp);
        auto it = codes_.find(cp);
        if (it != codes_.end()) return it->second;
        // Codes are one byte, so 128 to 255 is all the room there is; one more would wrap round to
        // 0.
        if (codes_.size() >= 128) throw std::runtime_error("too many distinct characters");
        unsigned char c = static_cast<unsigned char>(128 + codes_.size());
        codes_[cp] = c;
        return c;
    }
    std::string differences() const {
        std::map<unsigned char, char32_t> byCode;
        // Turned round so that the entries come out by code: é as the first character outside
        // ASCII gives "128 /uni00E9 ".
        for (auto [cp, c] : codes_) byCode[c] = cp;
        std::string out;
        char name[32];
        for (auto [c, cp] : byCode) {
            std::snprintf(name, sizeof name, "%u /uni%04X ", static_cast<unsigned>(c), static_cast<unsigned>(cp));
            out += name;
        }
        return out;
    }

private:
    std::map<char32_t, unsigned char> codes_;
};

std::string PdfString(const std::string& bytes) {
    std::string out = "(";
    char oct[8];
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            // Always three octal digits, so that a digit following in the text is not read as part
            // of the escape: code 128 becomes \200.
            std::snprintf(oct, sizeof oct, "\\%03o", c);
            out += oct;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

std::string Number(double v) {
    char buf[32];
    // Fixed notation, because PDF numbers have no exponent form.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string ContentStream(const Page& page, FontEncoding& enc) {
    std::string s;
    for (const TextLine& line : page.lines) {
        std::string bytes;
        for (char32_t cp : DecodeUtf8(line.utf8)) bytes += static_cast<char>(enc.code(cp));
        s += "BT /F1 " + Number(line.size) + " Tf " + Number(line.x) + " " + Number(line.y) + " Td " +
             PdfString(bytes) + " Tj ET\n";
    }
    return s;
}

}  // namespace

std::vector<std::string> PdfObjects(const std::vector<Page>& pages) {
    FontEncoding enc;
    std::vector<std::string> contents;
    for (const Page& p : pages) contents.push_back(ContentStream(p, enc));

    std::vector<std::string> objects(3);
    std::string kids;
    // Page i is object 4 + 2i and its contents 5 + 2i, so the second page is 6 and 7. The loop
    // below must push them in that order.
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string widths;
    for (int c = 32; c <= 255; ++c) widths += "600 ";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 255 /Widths [" + widths +
                 "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" + enc.differences() +
                 "] >> >>";
    for (size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pages[i].entries +
                          " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        // The length counts the stream's bytes after encoding and escaping; it is 0 for a blank
        // page.
        objects.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
                          "endstream");
    }
    return objects;
}

std::string AssemblePdf(const std::vector<std::string>& objects, bool damageXref, const std::string& header) {
    std::string pdf = header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, and counted from the start of the header.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t off : offsets) {
        // An entry must be exactly 20 bytes, hence the padding and the space before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", damageXref ? off + 7 : off);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(damageXref ? xref + 3 : xref) + "\n%%EOF\n";
    return pdf;
}

std::string PdfWithOnlyKid(const std::string& kid) {
    std::vector<std::string> objects = PdfObjects({TextPage({"Never reached."})});
    // The page's own objects stay in the file, but the tree no longer names them.
    objects[1] = "<< /Type /Pages /Kids [" + kid + "] /Count 1 >>";
    return AssemblePdf(objects);
}

std::string MakePdf(const std::vector<Page>& pages, bool damageXref) {
    return AssemblePdf(PdfObjects(pages), damageXref);
}

Page TextPage(const std::vector<std::string>& lines, double x, double size) {
    Page page;
    double y = 720;
    for (const std::string& l : lines) {
        page.lines.push_back({x, y, l, size});
        // Baselines go down by 1.25 times the size: 720, 705, 690 at 12 points. Nothing stops them
        // at the bottom edge.
        y -= size * 1.25;
    }
    return page;
}

}  // namespace pmtest
