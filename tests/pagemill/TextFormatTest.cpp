// Output formatting on its own: wrapping, encodings, line ends and the HTML frame.
#include "pagemill/TextFormat.h"

#include <gtest/gtest.h>

using namespace pagemill;

namespace {

// Table cases print as their names.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
// The constraint limits this to the case structs, which all have a name; GoogleTest would
// otherwise print a case without a printer as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct WrapCase {
    const char* name;
    std::string text;
    // The longest line allowed, in characters; 0 turns wrapping off.
    int max;
    std::string expected;
};

class Wrap : public testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, BreaksAtWordsAndSplitsLongWords) {
    EXPECT_EQ(WrapLines(GetParam().text, GetParam().max), GetParam().expected);
}

// A line breaks at the last blank that fits, and the blanks there are dropped: with 10, "the
// quick" is 9 characters and " brown" would make 15. A word longer than the limit is cut, after a
// break if something precedes it, so "ab cdefghij" at 4 gives ab, cdef, ghij. Leading blanks count
// and stay: ten blanks and eight letters at 8 give 8 blanks, then 2 blanks with 6 letters, then 2
// letters. The accented case at 5 keeps a first line of 5 characters in 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wrap,
    testing::Values(WrapCase{"off", "a long line that stays", 0, "a long line that stays"},
                    WrapCase{"fits", "short\n", 10, "short\n"}, WrapCase{"exact", "abcde fghij", 11, "abcde fghij"},
                    WrapCase{"at_blank", "the quick brown fox", 10, "the quick\nbrown fox"},
                    WrapCase{"blank_at_limit", "abcd efgh", 4, "abcd\nefgh"},
                    WrapCase{"long_word", "abcdefghij", 4, "abcd\nefgh\nij"},
                    WrapCase{"long_word_after_short", "ab cdefghij", 4, "ab\ncdef\nghij"},
                    WrapCase{"runs_of_blanks", "one     two", 5, "one\ntwo"},
                    WrapCase{"trailing_blanks", "abcd      ", 4, "abcd"},
                    WrapCase{"leading_blanks_kept", "      word and more", 10, "      word\nand more"},
                    WrapCase{"only_leading_blanks", "          abcdefgh", 8, "        \n  abcdef\ngh"},
                    WrapCase{"each_line", "aaa bbb\nccc ddd\n", 3, "aaa\nbbb\nccc\nddd\n"},
                    WrapCase{"empty_lines_kept", "\n\nab cd\n\n", 2, "\n\nab\ncd\n\n"},
                    WrapCase{"counts_characters_not_bytes", "\xC3\xA9t\xC3\xA9 \xC3\xA0 l\xC3\xA0", 5,
                             "\xC3\xA9t\xC3\xA9 \xC3\xA0\nl\xC3\xA0"},
                    WrapCase{"splits_between_characters", "\xCE\xB1\xCE\xB2\xCE\xB3", 2, "\xCE\xB1\xCE\xB2\n\xCE\xB3"}),
    [](const auto& info) { return std::string(info.param.name); });

// One UTF-8 input with the bytes expected in each of the narrower encodings. UTF-8 output needs no
// column of its own, because the text has to come back unchanged, malformed bytes included.
struct EncodeCase {
    const char* name;
    std::string utf8;
    std::string latin1;
    std::string ascii7;
};

class EncodeTable : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, MapsWhatTheEncodingLacks) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(Encode(c.utf8, Encoding::Utf8), c.utf8);
    EXPECT_EQ(Encode(c.utf8, Encoding::Latin1), c.latin1);
    EXPECT_EQ(Encode(c.utf8, Encoding::Ascii7), c.ascii7);
}

// The encodings fall back differently: an L with stroke is '?' in Latin1 but a plain L in ASCII7,
// which drops accents. Ligatures, quotes and dashes are spelled out in both. A no-break or thin
// space becomes a blank, while a zero-width space and a combining accent vanish. A stray byte and
// a lead byte cut off at the end give one '?' each. Some literals are split because a following
// letter such as b or d would be read as another digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeTable,
    testing::Values(
        EncodeCase{"ascii", "plain text 123 {}~", "plain text 123 {}~", "plain text 123 {}~"},
        EncodeCase{"accents", "Caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m", "Caf\xE9 na\xEFve \xC5ngstr\xF6m",
                   "Cafe naive Angstrom"},
        EncodeCase{"latin_extended",
                   "\xC5\x81\xC3\xB3"
                   "d\xC5\xBA \xC5\xA0koda",
                   "?\xF3"
                   "d? ?koda",
                   "Lodz Skoda"},
        EncodeCase{"ligatures", "\xEF\xAC\x81nd \xEF\xAC\x82ow \xEF\xAC\x80 \xEF\xAC\x83 \xEF\xAC\x84",
                   "find flow ff ffi ffl", "find flow ff ffi ffl"},
        EncodeCase{"quotes", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99", "\"q\" 's'", "\"q\" 's'"},
        EncodeCase{"dashes",
                   "a\xE2\x80\x93"
                   "b\xE2\x80\x94"
                   "c\xE2\x88\x92"
                   "d\xE2\x80\x90"
                   "e",
                   "a-b-c-d-e", "a-b-c-d-e"},
        EncodeCase{"spaces",
                   "a\xC2\xA0"
                   "b\xE2\x80\x89"
                   "c\xE2\x80\x8B"
                   "d",
                   "a b cd", "a b cd"},
        EncodeCase{"bullets_and_ellipsis", "\xE2\x80\xA2 item\xE2\x80\xA6", "* item...", "* item..."},
        EncodeCase{"latin1_symbols", "\xC2\xA9 \xC3\x97 \xC3\x9F \xC3\x86", "\xA9 \xD7 \xDF \xC6", "(C) x ss AE"},
        EncodeCase{"other_scripts", "\xCE\xB1\xCE\xB2 \xD0\x96 \xE4\xB8\xAD", "?? ? ?", "?? ? ?"},
        EncodeCase{"combining_accent_dropped", "e\xCC\x81t\xC3\xA9", "et\xE9", "ete"},
        EncodeCase{"malformed_utf8",
                   "a\xFF"
                   "b\xC3",
                   "a?b?", "a?b?"},
        EncodeCase{"controls_kept", "a\tb\nc\f", "a\tb\nc\f", "a\tb\nc\f"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEnds, EachStyle) {
    EXPECT_EQ(ApplyLineEnds("a\nb\n\f", LineEnd::Dos), "a\r\nb\r\n\f");
    EXPECT_EQ(ApplyLineEnds("a\nb\n\f", LineEnd::Unix), "a\nb\n\f");
    // Only line feeds are converted; the form feed that ends a page stays as it is in all three
    // styles.
    EXPECT_EQ(ApplyLineEnds("a\nb\n\f", LineEnd::Mac), "a\rb\r\f");
}

TEST(Html, EscapesMarkup) {
    // The apostrophe is left alone, while the double quote is escaped.
    EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
}

TEST(Html, HeadNamesTheEncodingAndTitle) {
    const std::string head = HtmlHead("a&b.pdf", Encoding::Latin1, LineEnd::Unix, true);
    EXPECT_NE(head.find("<!DOCTYPE html>\n"), std::string::npos);
    EXPECT_NE(head.find("<meta charset=\"ISO-8859-1\">"), std::string::npos);
    EXPECT_NE(head.find("<title>a&amp;b.pdf</title>"), std::string::npos);
    // The title goes through the encoding as well: ASCII7 spells the accented e as a plain e, and
    // the alpha, which it cannot spell, becomes a numeric reference.
    EXPECT_NE(
        HtmlHead("\xCE\xB1\xC3\xA9.pdf", Encoding::Ascii7, LineEnd::Unix, false).find("<title>&#945;e.pdf</title>"),
        std::string::npos);
    EXPECT_NE(HtmlHead("t", Encoding::Ascii7, LineEnd::Unix, false).find("US-ASCII"), std::string::npos);
    EXPECT_NE(HtmlHead("t", Encoding::Utf8, LineEnd::Unix, false).find("UTF-8"), std::string::npos);
    // The first line feed has to come right after a carriage return. A head with no line ends at
    // all fails too, since npos + 1 wraps round to 0.
    EXPECT_EQ(HtmlHead("t", Encoding::Utf8, LineEnd::Dos, false).find('\n'),
              HtmlHead("t", Encoding::Utf8, LineEnd::Dos, false).find("\r\n") + 1);
}

// As the cases below show, eol is 0 for DOS, 1 for Unix and 2 for Mac, and enc is 0 for Latin1, 1
// for ASCII7 and 2 for UTF-8. A max of 0 does not wrap, and layout false stands for reading text.
Settings With(int eol, int enc, bool noBreaks, bool html, int max, bool layout = true) {
    Settings s;
    s.keepOriginalLayout = layout;
    s.lineEnd = eol;
    s.encoding = enc;
    s.noPageBreaks = noBreaks;
    s.simpleHtml = html;
    s.maxLineLength = max;
    return s;
}

struct PageCase {
    const char* name;
    Settings settings;
    // The page comes in as UTF-8 with plain line feeds and ends in a form feed, whatever the
    // settings ask for.
    std::string page;
    std::string expected;
};

class PageFormat : public testing::TestWithParam<PageCase> {};

// Encoding comes before wrapping, and the line ends come last. At 5, "abc" with an ellipsis and "
// d" is first spelled "abc... d" and then cut into "abc.." and ". d". In DOS text "ab cd" still
// fits in 5, because the carriage return is added after the wrapping and is not counted.
TEST_P(PageFormat, AppliesTheStepsInOrder) {
    EXPECT_EQ(PageFormatter(GetParam().settings).format(GetParam().page), GetParam().expected);
}

// In plain text the form feed is kept or dropped as noPageBreaks says. In HTML the element around
// the page takes its place under either setting, a pre for layout text and a div of paragraphs for
// reading text. A blank page without breaks gives nothing at all, but a blank page of reading text
// in HTML still gives its empty div.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageFormat,
    testing::Values(
        PageCase{"form_feed_kept_once", With(1, 2, false, false, 0), "text\n\f", "text\n\f"},
        PageCase{"blank_page", With(1, 2, false, false, 0), "\f", "\f"},
        PageCase{"no_page_breaks", With(1, 2, true, false, 0), "text\n\f", "text\n"},
        PageCase{"blank_page_without_breaks", With(1, 2, true, false, 0), "\f", ""},
        PageCase{"wrap_then_dos", With(0, 2, false, false, 5), "ab cd ef\n\f", "ab cd\r\nef\r\n\f"},
        // The limit holds for what is written: "..." and "TM" are wrapped as written.
        PageCase{"latin1_ellipsis_wrapped_as_written", With(1, 0, false, false, 5), "abc\xE2\x80\xA6 d\n\f",
                 "abc..\n. d\n\f"},
        PageCase{"ascii7_trade_mark_wrapped_as_written", With(1, 1, false, false, 4), "ab\xE2\x84\xA2 c\n\f",
                 "abTM\nc\n\f"},
        // Latin1 bytes are one character each, even where they look like UTF-8.
        PageCase{"latin1_counts_bytes", With(1, 0, false, false, 4), "\xC3\x83\xC2\xA9xyz\n\f", "\xC3\xA9xy\nz\n\f"},
        PageCase{"mac", With(2, 0, true, false, 0), "a\nb\n\f", "a\rb\r"},
        PageCase{"html_block", With(1, 2, false, true, 0), "a<b\n\f", "<pre class=\"page\">\na&lt;b\n</pre>\n"},
        PageCase{"html_latin1_dos", With(0, 0, true, true, 0), "\xC3\xA9\n\f",
                 "<pre class=\"page\">\r\n\xE9\r\n</pre>\r\n"},
        PageCase{"html_ascii7_escapes_after_mapping", With(1, 1, false, true, 0), "\xE2\x80\x9C<\xE2\x80\x9D\n\f",
                 "<pre class=\"page\">\n&quot;&lt;&quot;\n</pre>\n"},
        // What the encoding cannot hold is a numeric character reference in HTML, '?' in text.
        PageCase{"html_latin1_references", With(1, 0, false, true, 0),
                 "\xCE\xB1=\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80\n\f",
                 "<pre class=\"page\">\n&#945;=\xE9 &#20013;&#128512;\n</pre>\n"},
        // ASCII7 still spells out what it can (a plain L for an L with stroke).
        PageCase{"html_ascii7_references", With(1, 1, false, true, 0), "\xD0\x96 \xC5\x81 \xE2\x80\xB9\n\f",
                 "<pre class=\"page\">\n&#1046; L &lt;\n</pre>\n"},
        PageCase{"text_latin1_keeps_question_marks", With(1, 0, true, false, 0), "\xCE\xB1\xCE\xB2\n\f", "??\n"},
        // No reference for malformed bytes or C1 controls: nothing to show.
        PageCase{"html_malformed_stays_question_mark", With(1, 0, true, true, 0), "a\xFF\xC2\x85\n\f",
                 "<pre class=\"page\">\na??\n</pre>\n"},
        // A reference or an escape is one character of the line and is never split.
        PageCase{"html_wrap_counts_references_once", With(1, 0, true, true, 3), "\xCE\xB1\xCE\xB2&\xCE\xB3<d\n\f",
                 "<pre class=\"page\">\n&#945;&#946;&amp;\n&#947;&lt;d\n</pre>\n"},
        // Reading text: a <p> per paragraph, escaped and wrapped inside it, the page a <div>.
        PageCase{"html_paragraphs", With(1, 2, false, true, 0, false), "a<b c\n\nd&e\n\n\f",
                 "<div class=\"page\">\n<p>a&lt;b c</p>\n<p>d&amp;e</p>\n</div>\n"},
        PageCase{"html_paragraphs_wrapped_dos", With(0, 0, true, true, 3, false), "ab cd\n\n\xC3\xA9\n\n\f",
                 "<div class=\"page\">\r\n<p>ab\r\ncd</p>\r\n<p>\xE9</p>\r\n</div>\r\n"},
        PageCase{"html_blank_page_of_reading_text", With(1, 2, false, true, 0, false), "\f",
                 "<div class=\"page\">\n</div>\n"},
        PageCase{"reading_text_as_it_is", With(1, 2, false, false, 0, false), "a b\n\nc\n\n\f", "a b\n\nc\n\n\f"}),
    [](const auto& info) { return std::string(info.param.name); });

// No written line is longer than the set length, whatever the encoding spells out.
TEST(PageFormat, NoLineLongerThanTheLimitInAnyEncoding) {
    // Chosen for characters that grow when they are spelled out, such as the ffi ligature, the
    // ellipsis and the trade mark sign, so that wrapping before encoding would give lines that are
    // too long. The literal is split before the 5 because that is a hex digit too.
    const std::string page =
        "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xEF\xAC\x83ne \xE2\x80\xA6 Brand\xE2\x84\xA2 \xE2\x82\xAC"
        "5 "
        "\xC5\x92uvre \xC3\x86ther \xC2\xA9 \xC3\x9F \xE2\x80\x94 end\n\f";
    for (int encoding = 0; encoding <= 2; ++encoding) {
        // The small limits force cuts inside words and inside spelled-out characters, such as the
        // three dots of the ellipsis.
        for (int max = 1; max <= 12; ++max) {
            // Page breaks are off, so no form feed is left at the end to be counted as a character
            // of a line.
            const std::string out = PageFormatter(With(1, encoding, true, false, max)).format(page);
            std::size_t start = 0;
            while (start < out.size()) {
                std::size_t end = out.find('\n', start);
                // A last line without a line feed is measured as well.
                if (end == std::string::npos) end = out.size();
                std::size_t length = 0;
                // In Latin1 and ASCII7 each byte is a character. In UTF-8 the continuation bytes,
                // those of the form 10xxxxxx, are not counted, so an accented e, C3 A9, adds 1.
                for (std::size_t i = start; i < end; ++i)
                    length += encoding != 2 || (static_cast<unsigned char>(out[i]) & 0xC0) != 0x80;
                EXPECT_LE(length, static_cast<std::size_t>(max))
                    << "encoding " << encoding << ": " << out.substr(start, end - start);
                // Steps over the line feed; after an unfinished last line this lands past the end
                // and stops the loop.
                start = end + 1;
            }
        }
    }
}

}  // namespace
