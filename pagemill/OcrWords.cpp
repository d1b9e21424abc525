#include "pagemill/OcrWords.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

namespace pagemill {
namespace {

std::size_t CodePoints(const std::string& utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Line {
    int top, bottom;
    std::vector<Word> words;
    int center() const { return (top + bottom) / 2; }
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Words on a character grid: lines at the same height (columns side by side)
// share a row, a word starts at the column its left edge falls on, and a gap
// clearly wider than the usual line spacing is one blank line, never more.
std::string LayOut(std::vector<Line> lines) {
    std::vector<double> charWidths, heights;
    int left = INT32_MAX;
    for (const Line& line : lines) {
        heights.push_back(line.bottom - line.top);
        for (const Word& w : line.words) {
            left = std::min(left, w.left);
            const std::size_t n = CodePoints(w.text);
            if (n >= 2) charWidths.push_back(static_cast<double>(w.right - w.left) / static_cast<double>(n));
        }
    }
    if (lines.empty()) return {};
    const double charWidth = std::max(1.0, Median(charWidths));
    const double lineHeight = std::max(1.0, Median(heights));

    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.center() < b.center(); });
    std::vector<Line> rows;
    for (Line& line : lines) {
        if (!rows.empty() && line.center() - rows.back().center() < lineHeight / 2) {
            Line& row = rows.back();
            row.top = std::min(row.top, line.top);
            row.bottom = std::max(row.bottom, line.bottom);
            row.words.insert(row.words.end(), line.words.begin(), line.words.end());
        } else {
            rows.push_back(std::move(line));
        }
    }

    // The page's usual line spacing; only a clearly wider gap (a paragraph) is a blank line.
    std::vector<double> pitches;
    for (std::size_t i = 1; i < rows.size(); ++i) pitches.push_back(rows[i].center() - rows[i - 1].center());
    const double pitch = Median(pitches);

    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Line& row = rows[i];
        if (i > 0 && row.center() - rows[i - 1].center() > 1.7 * pitch) out += '\n';
        std::sort(row.words.begin(), row.words.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
        std::size_t column = 0;
        std::string text;
        const Word* previous = nullptr;
        for (const Word& w : row.words) {
            const auto wanted = static_cast<std::size_t>(std::lround((w.left - left) / charWidth));
            // Proportional letters drift off the grid: within a line of text, a
            // word gap is one blank; only a wide gap (a column) is measured.
            const bool sameLine = previous && previous->line == w.line && w.left - previous->right < 3 * charWidth;
            previous = &w;
            const std::size_t at = !text.empty() && sameLine ? column + 1
                                   : text.empty()            ? wanted
                                                             : std::max(wanted, column + 1);
            text.append(at - column, ' ');
            text += w.text;
            column = at + CodePoints(w.text);
        }
        out += text;
        out += '\n';
    }
    return out;
}

std::vector<Line> Lines(const std::vector<Word>& words) {
    std::vector<Line> lines;
    for (const Word& w : words) {
        if (lines.empty() || lines.back().words.back().line != w.line) lines.push_back({w.top, w.bottom, {}});
        Line& line = lines.back();
        line.top = std::min(line.top, w.top);
        line.bottom = std::max(line.bottom, w.bottom);
        line.words.push_back(w);
    }
    return lines;
}

}  // namespace

// Tesseract's reading order: words of a line apart by a blank, paragraphs
// apart by a blank line, none at the end.
std::string ReadingOrder(const std::vector<Word>& words) {
    std::string out;
    const Word* previous = nullptr;
    for (const Word& w : words) {
        if (previous) out += previous->line != w.line ? previous->paragraph != w.paragraph ? "\n\n" : "\n" : " ";
        out += w.text;
        previous = &w;
    }
    if (!out.empty()) out += '\n';
    return out;
}

std::vector<Word> KeepConfidentWords(std::vector<Word> words) {
    std::map<int, std::pair<double, int>> blocks;  // sum of confidences, words
    for (const Word& w : words) {
        auto& [sum, count] = blocks[w.block];
        sum += w.confidence;
        ++count;
    }
    std::erase_if(words, [&](const Word& w) {
        const auto& [sum, count] = blocks[w.block];
        return sum / count < kOcrMinimumBlockConfidence || w.confidence < kOcrMinimumWordConfidence;
    });
    return words;
}

std::string LaidOut(const std::vector<Word>& words) {
    return LayOut(Lines(words));
}

}  // namespace pagemill
