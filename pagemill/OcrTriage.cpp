#include "pagemill/OcrTriage.h"

#include "pagemill/OcrPicture.h"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

namespace pagemill {
namespace {

// Darker than this is ink at all, as the blank-page check has always taken it.
constexpr int kInkLevel = 200;
constexpr double kLookPixels = 1e6;
// A page more than this dark is a picture, not paper with print on it.
constexpr double kMostDarkShare = 0.4;
// Paper is the levels this close to the lightest; a page of print, however
// coarse the look, is paper for the most part (a photograph seldom is).
constexpr int kPaperLevels = 24;
constexpr double kLeastPaperShare = 0.5;
// Marks from 4 pixels (6 pt letters) to 72 points high; wider than high only
// as a word whose letters touch is.
constexpr int kMarkMinimumPixels = 4;
constexpr double kMarkMostPoints = 72;
constexpr int kMarkMostAspect = 12;
// Writing: two rows, or one long one; a row has at least four marks. Texture
// (a photograph's grain) makes many marks and a few chance rows: on a page of
// print most marks stand in rows, or the rows hold a body of text.
constexpr int kRowMinimumMarks = 4;
constexpr int kOneRowMinimumMarks = 8;
constexpr int kRowsMinimumMarks = 10;
constexpr double kLeastShareInRows = 0.2;
constexpr int kBodyOfText = 150;
// Letters this many pixels high (the median mark: lower-case letters with some
// capitals and ascenders) make lines about as high as Tesseract's recogniser
// scales every line to (36 pixels, descenders to ascenders): 11 pt print comes
// out at about 200 dpi. More pixels are averaged away there, after the page's
// layout has cost by the pixel. Beyond 300 dpi small print reads no better.
constexpr double kReadingMarkPixels = 14;
constexpr double kReadingLeastDpi = 75;
constexpr double kReadingMostDpi = 300;
constexpr double kReadingDefaultDpi = 300;
// A page is in one column when no two rows stand side by side and most of its
// marks are in rows (the rest may be a picture's grain, or rules).
constexpr double kOneColumnShareInRows = 0.5;
// A place down the rows covered by fewer marks than this share of the median
// place is bare: a gap between columns.
constexpr double kGutterShare = 0.25;
// A row whose letters are this many times the page's is a heading.
constexpr double kMixedSizes = 1.6;
// The area read reaches this many inches past the ink (the look's letters are
// a few pixels high, and its smallest specks are not counted); a page whose
// ink fills most of it is read whole.
constexpr double kAreaMargin = 0.25;
constexpr double kMostOfThePage = 0.9;

struct Box {
    int left, top, right, bottom;  // right and bottom inclusive
    int pixels;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Otsu's threshold over the grey levels, at most the ink level.
int Threshold(const std::array<long, 256>& histogram, long total) {
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += static_cast<double>(i) * static_cast<double>(histogram[i]);
    double sumBelow = 0, best = -1;
    long below = 0;
    int threshold = kInkLevel;
    for (int t = 0; t < 256; ++t) {
        below += histogram[t];
        sumBelow += static_cast<double>(t) * static_cast<double>(histogram[t]);
        if (below == 0 || below == total) continue;
        const double wb = static_cast<double>(below), wf = static_cast<double>(total - below);
        const double mb = sumBelow / wb, mf = (sum - sumBelow) / wf;
        const double between = wb * wf * (mb - mf) * (mb - mf);
        if (between > best) {
            best = between;
            threshold = t + 1;
        }
    }
    return std::min(threshold, kInkLevel);
}

// The share of the pixels about as light as the lightest twentieth: the paper
// of a page of print, even one scanned grey, and of a blurred copy of it.
double PaperShare(const std::array<long, 256>& histogram, long total) {
    long seen = 0;
    int level = 255;
    while (level > 0 && (seen += histogram[level]) < total / 20) --level;
    long paper = 0;
    for (int i = std::max(0, level - kPaperLevels); i < 256; ++i) paper += histogram[i];
    return static_cast<double>(paper) / static_cast<double>(total);
}

int Find(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The 8-connected dark components, from runs of dark pixels row by row.
std::vector<Box> Components(const unsigned char* pixels, int width, int height, int bytesPerRow, int threshold) {
    struct Run {
        int x0, x1, y;
    };
    std::vector<Run> runs;
    std::vector<int> parent;
    std::size_t previousBegin = 0, previousEnd = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        const std::size_t begin = runs.size();
        std::size_t above = previousBegin;
        for (int x = 0; x < width;) {
            if (row[x] >= threshold) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < width && row[x] < threshold) ++x;
            const int id = static_cast<int>(runs.size());
            runs.push_back({x0, x - 1, y});
            parent.push_back(id);
            // Runs of the row above that touch this one, diagonally too.
            while (above < previousEnd && runs[above].x1 < x0 - 1) ++above;
            for (std::size_t a = above; a < previousEnd && runs[a].x0 <= x; ++a) {
                const int ra = Find(parent, static_cast<int>(a)), rb = Find(parent, id);
                if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
            }
        }
        previousBegin = begin;
        previousEnd = runs.size();
    }
    std::vector<int> boxOf(runs.size(), -1);
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int root = Find(parent, static_cast<int>(i));
        if (boxOf[root] < 0) {
            boxOf[root] = static_cast<int>(boxes.size());
            boxes.push_back({runs[i].x0, runs[i].y, runs[i].x1, runs[i].y, 0});
        }
        Box& b = boxes[boxOf[root]];
        b.left = std::min(b.left, runs[i].x0);
        b.right = std::max(b.right, runs[i].x1);
        b.bottom = std::max(b.bottom, runs[i].y);
        b.pixels += runs[i].x1 - runs[i].x0 + 1;
    }
    return boxes;
}

double MedianOf(std::vector<int> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Whether marks, chained left to right, stand on one line and have one size.
bool LooksLikeARow(const std::vector<const Box*>& row) {
    if (static_cast<int>(row.size()) < kRowMinimumMarks) return false;
    std::vector<int> bottoms, heights;
    for (const Box* b : row) {
        bottoms.push_back(b->bottom);
        heights.push_back(b->height());
    }
    const double bottom = MedianOf(bottoms), height = MedianOf(heights);
    int onLine = 0, sized = 0;
    for (const Box* b : row) {
        if (std::abs(b->bottom - bottom) <= 0.3 * height + 1) ++onLine;
        if (b->height() >= 0.5 * height && b->height() <= 2 * height) ++sized;
    }
    const double n = static_cast<double>(row.size());
    return onLine >= 0.6 * n && sized >= 0.75 * n;
}

// Each mark linked to its nearest neighbour on the right at about its height;
// the chains that look like rows.
std::vector<std::vector<const Box*>> Rows(std::vector<const Box*> marks) {
    std::sort(marks.begin(), marks.end(), [](const Box* a, const Box* b) { return a->left < b->left; });
    std::vector<int> parent(marks.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const Box& a = *marks[i];
        const int reach = a.right + a.height() + a.height() / 4 + 1;
        int best = -1, bestGap = 0;
        for (std::size_t j = i + 1; j < marks.size() && marks[j]->left <= reach; ++j) {
            const Box& b = *marks[j];
            const int gap = b.left - a.right;
            const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
            const int lower = std::min(a.height(), b.height()), higher = std::max(a.height(), b.height());
            if (gap < -lower / 4 || overlap < lower / 2 || higher > 3 * lower) continue;
            if (best < 0 || gap < bestGap) best = static_cast<int>(j), bestGap = gap;
        }
        if (best >= 0) {
            const int ra = Find(parent, static_cast<int>(i)), rb = Find(parent, best);
            if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    std::vector<std::vector<const Box*>> chains(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) chains[Find(parent, static_cast<int>(i))].push_back(marks[i]);
    std::vector<std::vector<const Box*>> rows;
    for (auto& chain : chains)
        if (LooksLikeARow(chain)) rows.push_back(std::move(chain));
    return rows;
}

// Whether a band down the rows is bare of their marks, as the gap between
// columns is (a heading across them may cross it): in a single column the
// gaps between words fall at other places on every line, and letters cover each
// place on most lines.
bool Gutter(const std::vector<std::vector<const Box*>>& rows, int width, int markHeight) {
    if (rows.size() < 2 || width <= 0) return false;
    std::vector<int> cover(static_cast<std::size_t>(width) + 1, 0);
    int left = width, right = 0;
    for (const auto& row : rows)
        for (const Box* b : row) {
            ++cover[b->left];
            --cover[b->right + 1];
            left = std::min(left, b->left);
            right = std::max(right, b->right);
        }
    for (int x = 1; x <= width; ++x) cover[x] += cover[x - 1];
    std::vector<int> span(cover.begin() + left, cover.begin() + right + 1);
    const double bare = kGutterShare * MedianOf(span);
    const int inset = (right - left) / 10;
    int run = 0;
    for (int x = left + inset; x <= right - inset; ++x) {
        run = cover[x] <= bare ? run + 1 : 0;
        if (run >= std::max(1, markHeight)) return true;
    }
    return false;
}

// Whether a row's letters are much larger than the page's, or a shape is too
// large for a letter: headings, headlines, pictures.
bool SizesMixed(const std::vector<Box>& boxes, const std::vector<std::vector<const Box*>>& rows, double markHeight,
                int mostHeight) {
    for (const Box& b : boxes)
        if (b.height() > mostHeight) return true;
    for (const auto& row : rows) {
        std::vector<int> heights;
        for (const Box* b : row) heights.push_back(b->height());
        if (MedianOf(heights) > kMixedSizes * markHeight) return true;
    }
    return false;
}

// Where the ink is, in shapes the size of a small letter or more: print, and
// headlines too large for marks.
void SetInkExtent(const std::vector<Box>& boxes, int width, int height, PageLook& look) {
    int left = width, top = height, right = 0, bottom = 0;
    for (const Box& b : boxes) {
        if (b.height() < kMarkMinimumPixels && b.width() < kMarkMinimumPixels) continue;
        left = std::min(left, b.left);
        top = std::min(top, b.top);
        right = std::max(right, b.right + 1);
        bottom = std::max(bottom, b.bottom + 1);
    }
    if (right <= left || bottom <= top) return;
    look.inkLeft = static_cast<double>(left) / width;
    look.inkTop = static_cast<double>(top) / height;
    look.inkRight = static_cast<double>(right) / width;
    look.inkBottom = static_cast<double>(bottom) / height;
}

}  // namespace

bool PageLook::oneColumn() const {
    return writing() && !columns && !sizesMixed && rowMarks >= kOneColumnShareInRows * marks;
}

bool PageLook::writing() const {
    const bool rowsOfText =
        (rows >= 2 && rowMarks >= kRowsMinimumMarks) || (rows >= 1 && rowMarks >= kOneRowMinimumMarks);
    const bool mostlyRows = rowMarks >= kLeastShareInRows * marks || rowMarks >= kBodyOfText;
    return darkShare <= kMostDarkShare && rowsOfText && mostlyRows;
}

bool PageLook::plainlyNoWriting() const {
    return ink && darkShare > kMostDarkShare && paperShare < kLeastPaperShare;
}

std::string PageLook::describe() const {
    char line[200];
    if (!ink) return "no ink";
    std::snprintf(line, sizeof line, "%d letter-sized marks, %d in %d rows, %.1f pt high; %.0f%% dark, %.0f%% paper",
                  marks, rowMarks, rows, markPoints, 100 * darkShare, 100 * paperShare);
    return std::string(line) + (columns ? "; in columns" : "") + (sizesMixed ? "; sizes mixed" : "");
}

PageLook LookAtPixels(const unsigned char* pixels, int width, int height, int bytesPerRow, double dpi,
                      double paperPixels) {
    PageLook look;
    if (!pixels || width <= 0 || height <= 0 || dpi <= 0) return look;
    std::array<long, 256> histogram{};
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        for (int x = 0; x < width; ++x) ++histogram[row[x]];
    }
    histogram[255] += static_cast<long>(std::max(0.0, paperPixels));
    const long total = std::accumulate(histogram.begin(), histogram.end(), 0L);
    long ink = 0;
    for (int i = 0; i < kInkLevel; ++i) ink += histogram[i];
    look.ink = ink > 0;
    if (!look.ink) return look;
    const int threshold = Threshold(histogram, total);
    long dark = 0;
    for (int i = 0; i < threshold; ++i) dark += histogram[i];
    look.darkShare = static_cast<double>(dark) / static_cast<double>(total);
    look.paperShare = PaperShare(histogram, total);
    if (look.darkShare > kMostDarkShare) return look;

    const std::vector<Box> boxes = Components(pixels, width, height, bytesPerRow, threshold);
    const int most = static_cast<int>(kMarkMostPoints * dpi / 72);
    std::vector<const Box*> marks;
    for (const Box& b : boxes) {
        const int h = b.height(), w = b.width();
        if (h < kMarkMinimumPixels || h > most || w > kMarkMostAspect * h) continue;
        if (b.pixels * 12 < w * h) continue;  // a thin outline, not a letter
        marks.push_back(&b);
    }
    look.marks = static_cast<int>(marks.size());
    SetInkExtent(boxes, width, height, look);
    const std::vector<std::vector<const Box*>> rows = Rows(marks);
    std::vector<int> heights;
    int top = height, bottom = 0;
    for (const auto& row : rows) {
        ++look.rows;
        look.rowMarks += static_cast<int>(row.size());
        for (const Box* b : row) {
            heights.push_back(b->height());
            top = std::min(top, b->top);
            bottom = std::max(bottom, b->bottom + 1);
        }
    }
    if (look.rows > 0) {
        look.rowsTop = static_cast<double>(top) / height;
        look.rowsBottom = static_cast<double>(bottom) / height;
    }
    look.markPoints = MedianOf(heights) * 72 / dpi;
    look.columns = Gutter(rows, width, static_cast<int>(MedianOf(heights)));
    look.sizesMixed = SizesMixed(boxes, rows, MedianOf(heights), most);
    return look;
}

// A larger page is looked at in as many pixels as a letter page: on a page
// made large, as a picture put in at 72 dpi makes it, the letters are large too.
double LookDpiFor(double width, double height) {
    return std::min(kLookDpi, std::sqrt(kLookPixels / (width / 72 * height / 72)));
}

PageLook LookAtPicture(const GreyImage& picture, double pageWidth, double pageHeight) {
    if (!(pageWidth > 0) || !(pageHeight > 0) || picture.width <= 0 || picture.height <= 0) return {};
    const double dpi = LookDpiFor(pageWidth, pageHeight);
    const GreyImage small = Reduced(picture, dpi);
    const double page = pageWidth / 72 * small.dpi * pageHeight / 72 * small.dpi;
    return LookAtPixels(small.pixels.data(), small.width, small.height, small.width, small.dpi,
                        page - static_cast<double>(small.width) * small.height);
}

PageLook LookAt(const poppler::page& page) {
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    if (!(box.width() > 0) || !(box.height() > 0) || box.width() * box.height() > 1e8) return {};
    const double dpi = LookDpiFor(box.width(), box.height());
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid()) return {};
    return LookAtPixels(reinterpret_cast<const unsigned char*>(image.const_data()), image.width(), image.height(),
                        image.bytes_per_row(), dpi);
}

poppler::image RenderForReading(const poppler::page& page, double dpi) {
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    return renderer.render_page(&page, dpi, dpi);
}

RenderedLook LookAtReadingRender(const poppler::page& page, double dpi) {
    RenderedLook rendered;
    if (!(dpi > 0)) return rendered;
    rendered.image = RenderForReading(page, dpi);
    const int width = rendered.image.width(), height = rendered.image.height();
    if (!rendered.image.is_valid() || width <= 0 || height <= 0) return {};
    rendered.dpi = dpi;
    // Reduced by a whole factor, to kLookDpi and a letter page's pixels at most.
    int factor = std::max(1, static_cast<int>(std::ceil(dpi / kLookDpi - 0.01)));
    while (static_cast<double>(width / factor) * (height / factor) > kLookPixels * 1.1) ++factor;
    const int w = width / factor, h = height / factor;
    if (w <= 0 || h <= 0) return rendered;
    std::vector<unsigned char> small(static_cast<std::size_t>(w) * h);
    const auto* pixels = reinterpret_cast<const unsigned char*>(rendered.image.const_data());
    const int bytesPerRow = rendered.image.bytes_per_row();
    std::vector<int> sums(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y * factor + dy) * bytesPerRow;
            for (int x = 0; x < w; ++x)
                for (int dx = 0; dx < factor; ++dx) sums[x] += row[x * factor + dx];
        }
        for (int x = 0; x < w; ++x)
            small[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>(sums[x] / (factor * factor));
    }
    rendered.look = LookAtPixels(small.data(), w, h, w, dpi / factor);
    return rendered;
}

PixelArea InkedArea(const PageLook& look, int width, int height, double dpi) {
    const PixelArea whole{0, 0, width, height};
    if (look.marks == 0 || !(dpi > 0)) return whole;
    const int margin = static_cast<int>(kAreaMargin * dpi);
    const auto at = [](double share, int size, int by) {
        return std::clamp(static_cast<int>(std::lround(share * size)) + by, 0, size);
    };
    const int left = at(look.inkLeft, width, -margin), right = at(look.inkRight, width, margin);
    const int top = at(look.inkTop, height, -margin), bottom = at(look.inkBottom, height, margin);
    const PixelArea area{left, top, right - left, bottom - top};
    if (area.width <= 0 || area.height <= 0 ||
        static_cast<double>(area.width) * area.height > kMostOfThePage * width * height)
        return whole;
    return area;
}

double ReadingDpiFor(const PageLook& look) {
    if (!(look.markPoints > 0)) return kReadingDefaultDpi;
    const double dpi = kReadingMarkPixels * 72 / look.markPoints;
    return std::floor(std::clamp(dpi, kReadingLeastDpi, kReadingMostDpi));
}

}  // namespace pagemill
