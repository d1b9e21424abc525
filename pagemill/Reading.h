// Reading text of one page: the words poppler found, put in the order a person
// reads them. Internal header.
//
// Columns are found by cutting the page along white gaps that run the whole
// height of a stretch of lines, read left to right, each top to bottom; a
// paragraph is written as one line, a blank line between paragraphs; a hyphen
// that only split a word at a line's end is removed; running heads and feet
// stand alone at the top and the bottom. Every word poppler finds is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TextFlow;

namespace pagemill {

// One word as poppler placed it on the page (y grows downwards).
struct PlacedWord {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double baseline = 0;
    double size = 0;
    std::string text;  // UTF-8
    // Poppler saw a space after it; joined is true when the word that follows in
    // poppler's own line comes next here too, so that flag holds.
    bool spaceAfter = true;
    int next = -1;             // index of the word poppler puts after it in its line
    bool rightToLeft = false;  // of a right-to-left script, its text in reading order
};

// The page's words in any order, read into paragraphs: UTF-8, each paragraph on
// one line, a blank line between them, no form feed. On a right-to-left page
// columns and words go from right to left, runs of left-to-right words within
// a line keep their own order.
std::string ReadingText(const std::vector<PlacedWord>& words, bool rightToLeftPage = false);

// The words of a page poppler has laid out, and whether the page is mostly in
// a right-to-left script; false when the page is better read as poppler reads
// it (mostly rotated text).
bool PageWords(const TextFlow* flows, std::vector<PlacedWord>& words, bool& rightToLeftPage);

// Replaces poppler's reading-order text of a page (ending in a form feed) by
// the reading text of its words, where PageWords takes them.
void ReadingPageText(const TextFlow* flows, std::string& text);

}  // namespace pagemill
