#include "pagemill/TextFormat.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pagemill {
namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Decodes the character at s[i] and advances i; malformed bytes come out as U+FFFD.
char32_t NextChar(std::string_view s, size_t& i) {
    unsigned char c = s[i++];
    if (c < 0x80) return c;
    int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (extra == 0) return kInvalid;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kInvalid;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Byte offset of every character of line, plus its end. In escaped HTML every
// '&' opens a reference, which the page shows as one character.
std::vector<size_t> CharStarts(std::string_view line, bool singleByte, bool references) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < line.size();) {
        starts.push_back(i);
        const size_t semicolon = references && line[i] == '&' ? line.find(';', i) : std::string_view::npos;
        if (semicolon != std::string_view::npos)
            i = semicolon + 1;
        else if (singleByte)
            ++i;
        else
            NextChar(line, i);
    }
    starts.push_back(line.size());
    return starts;
}

void WrapLine(std::string_view line, size_t max, bool singleByte, bool references, std::string& out) {
    const std::vector<size_t> at = CharStarts(line, singleByte, references);
    const size_t n = at.size() - 1;
    auto blank = [&](size_t k) { return IsBlank(line[at[k]]); };
    auto piece = [&](size_t from, size_t to) { return line.substr(at[from], at[to] - at[from]); };
    size_t b = 0;
    bool first = true;
    while (n - b > max) {
        size_t firstWord = b;
        while (firstWord < n && blank(firstWord)) ++firstWord;
        // The last blank that still leaves a word on this line; the blank itself goes.
        size_t brk = 0;
        for (size_t k = b + max; k > firstWord; --k) {
            if (blank(k)) {
                brk = k;
                break;
            }
        }
        if (!first) out += '\n';
        first = false;
        if (brk != 0) {
            size_t end = brk;
            while (end > b && blank(end - 1)) --end;
            out += piece(b, end);
            b = brk;
            while (b < n && blank(b)) ++b;
        } else {
            out += piece(b, b + max);
            b += max;
        }
    }
    if (b < n || first) {
        if (!first) out += '\n';
        out += piece(b, n);
    }
}

struct PlainForm {
    char32_t cp;
    const char* text;
};

// What Latin1 and ASCII7 write for typographic characters they lack.
constexpr PlainForm kPlainForms[] = {
    {0x00A0, " "},   {0x2000, " "},  {0x2001, " "},   {0x2002, " "},  {0x2003, " "},  {0x2004, " "},   {0x2005, " "},
    {0x2006, " "},   {0x2007, " "},  {0x2008, " "},   {0x2009, " "},  {0x200A, " "},  {0x202F, " "},   {0x205F, " "},
    {0x3000, " "},   {0x200B, ""},   {0x200C, ""},    {0x200D, ""},   {0x2060, ""},   {0xFEFF, ""},    {0x2010, "-"},
    {0x2011, "-"},   {0x2012, "-"},  {0x2013, "-"},   {0x2014, "-"},  {0x2015, "-"},  {0x2212, "-"},   {0x2043, "-"},
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"},   {0x201B, "'"},  {0x2032, "'"},  {0x201C, "\""},  {0x201D, "\""},
    {0x201E, "\""},  {0x201F, "\""}, {0x2033, "\""},  {0x2039, "<"},  {0x203A, ">"},  {0x2022, "*"},   {0x2023, "*"},
    {0x2219, "*"},   {0x25CF, "*"},  {0x25AA, "*"},   {0x25A0, "*"},  {0x25E6, "o"},  {0x2026, "..."}, {0x2044, "/"},
    {0x2215, "/"},   {0x2122, "TM"}, {0x20AC, "EUR"}, {0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},  {0xFB03, "ffi"},
    {0xFB04, "ffl"}, {0xFB05, "st"}, {0xFB06, "st"},  {0x0132, "IJ"}, {0x0133, "ij"}, {0x0152, "OE"},  {0x0153, "oe"},
};

// Latin1 characters that ASCII7 spells out rather than replacing with '?'.
constexpr PlainForm kAsciiForms[] = {
    {0x00C6, "AE"}, {0x00E6, "ae"}, {0x00DF, "ss"}, {0x00DE, "TH"},  {0x00FE, "th"},  {0x00D7, "x"}, {0x00F7, "/"},
    {0x00AB, "\""}, {0x00BB, "\""}, {0x00B7, "*"},  {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x00AD, "-"}, {0x00B4, "'"},
};

// Base letters of U+00C0..U+017F; '.' where the character is no plain accented letter.
constexpr std::string_view kBaseLetters =
    "AAAAAA.CEEEEIIII"
    "DNOOOOO.OUUUUY.."
    "aaaaaa.ceeeeiiii"
    "dnooooo.ouuuuy.y"
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii..JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "Oo..RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

const char* Find(const PlainForm* begin, const PlainForm* end, char32_t cp) {
    auto it = std::find_if(begin, end, [cp](const PlainForm& f) { return f.cp == cp; });
    return it == end ? nullptr : it->text;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// html: the text is escaped as it is written (a plain form may be '<' or '"'),
// and what the encoding cannot hold becomes a numeric character reference.
// False when the character became '?'.
bool EncodeChar(char32_t cp, Encoding encoding, bool html, std::string& out) {
    auto put = [&](std::string_view text) {
        if (html)
            AppendEscaped(out, text);
        else
            out += text;
    };
    const char32_t limit = encoding == Encoding::Latin1 ? 0x100 : 0x80;
    if (cp < limit && cp != 0xA0 && !(cp >= 0x80 && cp < 0xA0)) {
        const char c = static_cast<char>(cp);
        put(std::string_view(&c, 1));
        return true;
    }
    if (const char* plain = Find(std::begin(kPlainForms), std::end(kPlainForms), cp)) {
        put(plain);
        return true;
    }
    if (cp >= 0x0300 && cp < 0x0370) return true;  // a combining accent on the letter before
    if (encoding == Encoding::Ascii7) {
        if (const char* plain = Find(std::begin(kAsciiForms), std::end(kAsciiForms), cp)) {
            put(plain);
            return true;
        }
        if (cp >= 0xC0 && cp < 0x180 && kBaseLetters[cp - 0xC0] != '.') {
            out += kBaseLetters[cp - 0xC0];
            return true;
        }
    }
    // C1 controls and malformed bytes are no characters a page could show.
    if (html && cp != kInvalid && cp >= 0xA0) {
        out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ';';
        return true;
    }
    out += '?';
    return cp == kInvalid || (cp >= 0x80 && cp < 0xA0);
}

}  // namespace

std::string WrapLines(std::string_view utf8, int maxLength, bool singleByte, bool references) {
    if (maxLength <= 0) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 16);
    size_t start = 0;
    for (;;) {
        size_t nl = utf8.find('\n', start);
        WrapLine(utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start),
                 static_cast<size_t>(maxLength), singleByte, references, out);
        if (nl == std::string_view::npos) break;
        out += '\n';
        start = nl + 1;
    }
    return out;
}

std::string Encode(std::string_view utf8, Encoding encoding, bool html, std::uint64_t* unmapped) {
    if (encoding == Encoding::Utf8) return html ? HtmlEscape(utf8) : std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::uint64_t lost = 0;
    for (size_t i = 0; i < utf8.size();) lost += EncodeChar(NextChar(utf8, i), encoding, html, out) ? 0 : 1;
    if (unmapped) *unmapped += lost;
    return out;
}

std::string ApplyLineEnds(std::string_view text, LineEnd lineEnd) {
    if (lineEnd == LineEnd::Unix) return std::string(text);
    const std::string_view eol = lineEnd == LineEnd::Dos ? "\r\n" : "\r";
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

std::string HtmlHead(std::string_view title, Encoding encoding, LineEnd lineEnd, bool pageBreaks) {
    const char* charset = encoding == Encoding::Utf8     ? "UTF-8"
                          : encoding == Encoding::Latin1 ? "ISO-8859-1"
                                                         : "US-ASCII";
    std::string head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"" + std::string(charset) + "\">\n<title>" +
                       Encode(title, encoding, true) + "</title>\n";
    if (pageBreaks) head += "<style>pre.page, div.page { page-break-after: always; }</style>\n";
    head += "</head>\n<body>\n";
    return ApplyLineEnds(head, lineEnd);
}

std::string HtmlTail(LineEnd lineEnd) {
    return ApplyLineEnds("</body>\n</html>\n", lineEnd);
}

PageFormatter::PageFormatter(const Settings& settings) : settings_(settings) {}

std::string PageFormatter::paragraphs(std::string_view text, std::uint64_t& lost) const {
    // Reading text puts a blank line between paragraphs: each is one <p>.
    const bool singleByte = encoding() != Encoding::Utf8;
    std::string html = "<div class=\"page\">\n";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\n\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view paragraph = text.substr(at, end - at);
        while (!paragraph.empty() && paragraph.back() == '\n') paragraph.remove_suffix(1);
        while (!paragraph.empty() && paragraph.front() == '\n') paragraph.remove_prefix(1);
        if (!paragraph.empty())
            html += "<p>" +
                    WrapLines(Encode(paragraph, encoding(), true, &lost), settings_.maxLineLength, singleByte, true) +
                    "</p>\n";
        at = end + 2;
    }
    return ApplyLineEnds(html + "</div>\n", lineEnd());
}

std::string PageFormatter::format(std::string_view pageText) const {
    // Poppler ends every page with a form feed; it is put back below, exactly once.
    std::string text(pageText);
    std::erase(text, '\f');
    // Wrapped after encoding: "..." for an ellipsis or "TM" for a trade mark sign
    // lengthen a line, and the limit holds for what is written.
    const bool singleByte = encoding() != Encoding::Utf8;
    std::uint64_t lost = 0;
    struct Count {
        std::atomic<std::uint64_t>& total;
        std::uint64_t& lost;
        ~Count() { total += lost; }
    } count{unmapped_, lost};
    if (settings_.simpleHtml && !settings_.keepOriginalLayout) return paragraphs(text, lost);
    if (settings_.simpleHtml) {
        // Escaped as it is encoded; the wrapping counts each reference as the one
        // character the page shows.
        text = ApplyLineEnds(
            WrapLines(Encode(text, encoding(), true, &lost), settings_.maxLineLength, singleByte, true), lineEnd());
        // The newline after <pre> is dropped by HTML parsers, so the page's own first line survives.
        return ApplyLineEnds("<pre class=\"page\">\n", lineEnd()) + text + ApplyLineEnds("</pre>\n", lineEnd());
    }
    text = ApplyLineEnds(WrapLines(Encode(text, encoding(), false, &lost), settings_.maxLineLength, singleByte),
                         lineEnd());
    if (!settings_.noPageBreaks) text += '\f';
    return text;
}

}  // namespace pagemill
