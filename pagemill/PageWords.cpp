// The words of a page as poppler laid them out, for the reading text.
#include "pagemill/Reading.h"

#include <goo/GooString.h>
#include <poppler/GlobalParams.h>
#include <poppler/TextOutputDev.h>
#include <poppler/UnicodeMap.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace pagemill {

namespace {

// Tests code point ranges: Hebrew through the Arabic extensions, then the Hebrew and Arabic
// presentation forms. Digits and punctuation of ASCII fall outside, so they don't count towards a
// right-to-left page.
bool RightToLeft(char32_t c) {
    return (c >= 0x590 && c <= 0x8FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// A right-to-left word as poppler keeps it, left to right on the page, into
// reading order; digits and Latin letters within it keep theirs.
std::string Logical(const TextWord& word) {
    std::u32string chars;
    for (int c = 0; c < word.getLength(); ++c) chars.push_back(static_cast<char32_t>(*word.getChar(c)));
    std::reverse(chars.begin(), chars.end());
    // The test for c < 0x80 comes first because isalnum is only defined for small values.
    auto ltr = [](char32_t c) { return (c < 0x80 && std::isalnum(static_cast<int>(c))) || (c >= 0xC0 && c < 0x590); };
    for (size_t k = 0; k < chars.size();) {
        size_t end = k;
        while (end < chars.size() && ltr(chars[end])) ++end;
        // The whole word was reversed above, which also turned its numbers round; reversing each
        // such run again restores it. With R1 to R3 as right-to-left letters, R3 1 2 R1 on the
        // page becomes R1 2 1 R3, then R1 1 2 R3.
        std::reverse(chars.begin() + static_cast<std::ptrdiff_t>(k), chars.begin() + static_cast<std::ptrdiff_t>(end));
        // Without a run at k, end equals k, and the extra step keeps the loop from standing still.
        k = end + (end == k ? 1 : 0);
    }
    // In the text encoding poppler writes every word in (UTF-8).
    std::string utf8;
    const UnicodeMap* map = globalParams->getTextEncoding();
    char bytes[8];
    for (char32_t c : chars)
        if (map) utf8.append(bytes, static_cast<size_t>(map->mapUnicode(static_cast<Unicode>(c), bytes, sizeof bytes)));
    return utf8;
}
}  // namespace

bool PageWords(const TextFlow* flows, std::vector<PlacedWord>& words, bool& rightToLeftPage) {
    words.clear();
    size_t chars = 0, rtl = 0, rotated = 0;
    for (const TextFlow* flow = flows; flow; flow = flow->getNext())
        for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
            for (const TextLine* line = block->getLines(); line; line = line->getNext()) {
                // Starts afresh on each line, so next links words of one line only. It is an
                // index, since push_back may move the elements.
                int previous = -1;
                for (const TextWord* word = line->getWords(); word; word = word->getNext()) {
                    PlacedWord w;
                    word->getBBox(&w.x0, &w.y0, &w.x1, &w.y1);
                    w.baseline = word->getBaseline();
                    w.size = word->getFontSize();
                    w.spaceAfter = word->getSpaceAfter();
                    const std::unique_ptr<GooString> text(word->getText());
                    w.text = text->toStr();
                    size_t wordRtl = 0;
                    for (int c = 0; c < word->getLength(); ++c) wordRtl += RightToLeft(*word->getChar(c)) ? 1 : 0;
                    if (wordRtl > 0) {
                        w.rightToLeft = true;
                        w.text = Logical(*word);
                    }
                    rtl += wordRtl;
                    chars += static_cast<size_t>(word->getLength());
                    if (word->getRotation() != 0) ++rotated;
                    // The current word is not pushed yet, so words.size() is the index it will
                    // get.
                    if (previous >= 0) words[static_cast<size_t>(previous)].next = static_cast<int>(words.size());
                    previous = static_cast<int>(words.size());
                    words.push_back(std::move(w));
                }
            }
    // Right to left from 30% of the characters on: 3 of 10 are enough, 2 are not.
    rightToLeftPage = rtl * 10 >= chars * 3;
    // False once more than half the words are rotated: 5 of 10 pass, 6 do not. A page without
    // words passes.
    return rotated * 2 <= words.size();
}

void ReadingPageText(const TextFlow* flows, std::string& text) {
    std::vector<PlacedWord> words;
    bool rightToLeft = false;
    // When PageWords refuses the page, text keeps what the caller had in it.
    if (PageWords(flows, words, rightToLeft)) text = ReadingText(words, rightToLeft) + '\f';
}

}  // namespace pagemill
