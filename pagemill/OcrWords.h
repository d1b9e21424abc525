// Words Tesseract read, and the page text made of them: in its reading order,
// or set on a character grid from their positions. Internal header.
#pragma once

#include <string>
#include <vector>

namespace pagemill {

struct Word {
    int left, top, right, bottom;  // pixels
    std::string text;
    int line = 0;  // Tesseract's text line
    int paragraph = 0;
    int block = 0;
    float confidence = 0;  // 0..100
};

// Words Tesseract is not confident of are dropped, and so is a block (a region
// of the page) whose words it is, on average, not confident of: drawings,
// logos and icons come out as a few doubtful "words" or a block of them, while
// text, even a poor scan's, keeps most words well above these (0..100).
constexpr float kOcrMinimumWordConfidence = 40;
constexpr float kOcrMinimumBlockConfidence = 60;

std::vector<Word> KeepConfidentWords(std::vector<Word> words);

// Tesseract's reading order: words of a line apart by a blank, paragraphs
// apart by a blank line; lines end in '\n'.
std::string ReadingOrder(const std::vector<Word>& words);

// Words on a character grid: lines at the same height (columns side by side)
// share a row, a word starts at the column its left edge falls on.
std::string LaidOut(const std::vector<Word>& words);

}  // namespace pagemill
