// The geometry of the reading text: white columns, slabs and lines of a page's
// words. Internal header of Reading.cpp.
#pragma once

#include "pagemill/Reading.h"

#include <vector>

namespace pagemill::reading {

using Words = std::vector<PlacedWord>;
using Ids = std::vector<int>;  // indexes into Words

struct Span {
    double from = 0, to = 0;
    double width() const { return to - from; }
};

struct Line {
    Ids words;  // left to right
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, baseline = 0, size = 0;
};

double Median(std::vector<double> v);
// The median font size of the words, at least 1.
double MedianSize(const Words& w, const Ids& ids);
// Stretches of [lo, hi] along x that no word's box covers, at least minWidth wide.
std::vector<Span> OpenColumns(const Words& w, const Ids& ids, double lo, double hi, double minWidth);
// Both lists run left to right without overlaps, and so does the result.
std::vector<Span> Intersect(const std::vector<Span>& a, const std::vector<Span>& b, double minWidth);
// Runs of words separated from each other by a white band across the region.
std::vector<Ids> Slabs(const Words& w, Ids ids);
// Words into lines: a word joins the line whose box it overlaps by half its
// height (a raised footnote mark stays on its line). Lines run top to bottom.
std::vector<Line> Lines(const Words& w, Ids ids);

}  // namespace pagemill::reading
