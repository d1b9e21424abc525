/*
 * Turns word boxes into the geometry the page reader cuts by. Slabs splits a region into
 * horizontal bands, OpenColumns finds the white gaps of one band, and Intersect narrows those gaps
 * to what successive bands share; Lines then groups the words of an uncut region. The functions
 * keep no state and pass indexes into the same Words, so that vector must not be reordered between
 * calls.
 */
#include "pagemill/ReadingLines.h"

#include <algorithm>

namespace pagemill::reading {

// Takes its own copy because nth_element reorders it. An even count gives the upper middle value,
// not an average: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double MedianSize(const Words& w, const Ids& ids) {
    std::vector<double> sizes;
    sizes.reserve(ids.size());
    for (int i : ids) sizes.push_back(w[i].size);
    return std::max(Median(std::move(sizes)), 1.0);
}

std::vector<Span> OpenColumns(const Words& w, const Ids& ids, double lo, double hi, double minWidth) {
    std::vector<Span> covered;
    covered.reserve(ids.size());
    for (int i : ids) covered.push_back({w[i].x0, w[i].x1});
    std::sort(covered.begin(), covered.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> open;
    double reached = lo;
    for (const Span& s : covered) {
        if (s.from - reached >= minWidth) open.push_back({reached, s.from});
        // The maximum matters when a short word lies within a longer one's extent: after 0-40 and
        // 10-20, reached stays 40, so a word at 60 opens 40-60, not 20-60.
        reached = std::max(reached, s.to);
    }
    if (hi - reached >= minWidth) open.push_back({reached, hi});
    return open;
}

std::vector<Span> Intersect(const std::vector<Span>& a, const std::vector<Span>& b, double minWidth) {
    std::vector<Span> both;
    // The span that ends first cannot meet anything later in the other list, so only its index
    // advances.
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        const Span s{std::max(a[i].from, b[j].from), std::min(a[i].to, b[j].to)};
        if (s.width() >= minWidth) both.push_back(s);
        (a[i].to < b[j].to ? i : j)++;
    }
    return both;
}

std::vector<Ids> Slabs(const Words& w, Ids ids) {
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return w[a].y0 < w[b].y0; });
    std::vector<Ids> slabs;
    double bottom = 0;
    for (int i : ids) {
        // Strictly below: a word that just touches the band's bottom stays in it.
        if (slabs.empty() || w[i].y0 > bottom) {
            slabs.emplace_back();
            bottom = w[i].y1;
        }
        slabs.back().push_back(i);
        bottom = std::max(bottom, w[i].y1);
    }
    return slabs;
}

std::vector<Line> Lines(const Words& w, Ids ids) {
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return w[a].y0 + w[a].y1 < w[b].y0 + w[b].y1; });
    std::vector<Line> lines;
    for (int i : ids) {
        const PlacedWord& word = w[i];
        bool joined = false;
        if (!lines.empty()) {
            Line& line = lines.back();
            // Measured against the shorter box: a mark at 99-105 overlaps a line at 100-112 by 5,
            // more than half of 6, and joins.
            const double overlap = std::min(line.y1, word.y1) - std::max(line.y0, word.y0);
            const double height = std::min(line.y1 - line.y0, word.y1 - word.y0);
            if (overlap > 0.5 * height) {
                line.words.push_back(i);
                line.y0 = std::min(line.y0, word.y0);
                line.y1 = std::max(line.y1, word.y1);
                joined = true;
            }
        }
        if (!joined) lines.push_back(Line{{i}, 0, 0, word.y0, word.y1, 0, 0});
    }
    for (Line& line : lines) {
        std::sort(line.words.begin(), line.words.end(), [&](int a, int b) { return w[a].x0 < w[b].x0; });
        std::vector<double> bases, sizes;
        line.x0 = w[line.words.front()].x0;
        line.x1 = line.x0;
        for (int i : line.words) {
            line.x1 = std::max(line.x1, w[i].x1);
            bases.push_back(w[i].baseline);
            sizes.push_back(w[i].size);
        }
        line.baseline = Median(std::move(bases));
        line.size = std::max(Median(std::move(sizes)), 1.0);
    }
    // Grouping went by box centres, which can disagree with baselines; callers subtract successive
    // baselines and need them ascending.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.baseline < b.baseline; });
    return lines;
}

}  // namespace pagemill::reading
