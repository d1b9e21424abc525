// Output formatting of extracted text, one page at a time: page breaks,
// wrapping, encoding, line ends and the simple HTML frame (a <pre> block per
// page with the layout kept, a <p> per paragraph of reading text). Pure functions.
#pragma once

#include "pagemill/PageMill.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagemill {

// Breaks lines longer than maxLength characters at word boundaries; a word
// longer than a line is split. maxLength 0 leaves the text alone. The text is
// UTF-8, or one byte a character when singleByte (Latin1, ASCII7); with
// references it is escaped HTML, where "&...;" counts as one character.
std::string WrapLines(std::string_view text, int maxLength, bool singleByte = false, bool references = false);

// UTF-8 as it is; Latin1 and ASCII7 map what they can and write '?' for the
// rest. With html the result is escaped HTML text, and what the encoding
// cannot hold is a numeric character reference like "&#945;" instead of '?'.
// unmapped, when given, grows by the characters written as '?'.
std::string Encode(std::string_view utf8, Encoding encoding, bool html = false, std::uint64_t* unmapped = nullptr);

// Text with LF line ends into the chosen style.
std::string ApplyLineEnds(std::string_view text, LineEnd lineEnd);

std::string HtmlEscape(std::string_view text);

// The frame around the page blocks; title is UTF-8, written in the output encoding.
std::string HtmlHead(std::string_view title, Encoding encoding, LineEnd lineEnd, bool pageBreaks);
std::string HtmlTail(LineEnd lineEnd);

// Everything between extraction and the file for one page's text as poppler
// gives it (ending in a form feed).
class PageFormatter {
public:
    explicit PageFormatter(const Settings& settings);
    std::string format(std::string_view pageText) const;  // from any thread
    // Characters of the pages formatted so far that the encoding could not hold ('?').
    std::uint64_t unmapped() const { return unmapped_; }

private:
    std::string paragraphs(std::string_view text, std::uint64_t& lost) const;

    Encoding encoding() const { return static_cast<Encoding>(settings_.encoding); }
    LineEnd lineEnd() const { return static_cast<LineEnd>(settings_.lineEnd); }

    // Kept whole, so an option's effect needs no field of its own here.
    const Settings settings_;
    mutable std::atomic<std::uint64_t> unmapped_{0};
};

}  // namespace pagemill
