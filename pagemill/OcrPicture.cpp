#include "pagemill/OcrPicture.h"

#include "pagemill/OcrJpeg.h"
#include "pagemill/OcrPictureFlate.h"
#include "pagemill/PageInk.h"

#include <poppler/Gfx.h>
#include <poppler/GfxState.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

namespace pagemill {
namespace {

// A picture of more pixels than this is left to the renderer, which caps it.
constexpr double kMostPicturePixels = 400e6;

// Rows of one size summed into boxes of another as they come: each pixel out
// is the mean of the pixels in it. Rows are summed column by column first,
// and the columns into boxes once per row out.
class Shrinker {
public:
    Shrinker(int inWidth, int inHeight, int outWidth, int outHeight)
        : inHeight_(inHeight),
          outHeight_(outHeight),
          columnPixels_(static_cast<std::size_t>(outWidth), 0),
          sums_(static_cast<std::size_t>(inWidth), 0) {
        for (int x = 0; x < inWidth; ++x) ++columnPixels_[static_cast<std::int64_t>(x) * outWidth / inWidth];
        out_.width = outWidth;
        out_.height = outHeight;
        out_.pixels.reserve(static_cast<std::size_t>(outWidth) * outHeight);
    }

    void add(const unsigned char* row) {
        const std::size_t width = sums_.size();
        if (width == static_cast<std::size_t>(out_.width) && inHeight_ == outHeight_) {
            out_.pixels.insert(out_.pixels.end(), row, row + width);
            return;
        }
        const int to = static_cast<int>(static_cast<std::int64_t>(rowsIn_) * outHeight_ / inHeight_);
        if (to != row_) flush(to);
        std::uint32_t* sums = sums_.data();
        for (std::size_t x = 0; x < width; ++x) sums[x] += row[x];
        ++rowsHere_;
        ++rowsIn_;
    }

    GreyImage finish(double dpi) {
        flush(outHeight_);
        out_.pixels.resize(static_cast<std::size_t>(out_.width) * out_.height, 255);
        out_.dpi = dpi;
        return std::move(out_);
    }

private:
    void flush(int next) {
        if (rowsHere_ > 0) {
            const std::uint32_t* in = sums_.data();
            for (const std::uint32_t pixels : columnPixels_) {
                std::uint32_t sum = 0;
                for (const std::uint32_t* end = in + pixels; in < end; ++in) sum += *in;
                out_.pixels.push_back(static_cast<unsigned char>(sum / (pixels * rowsHere_)));
            }
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        rowsHere_ = 0;
        row_ = next;
    }

    const int inHeight_, outHeight_;
    std::vector<std::uint32_t> columnPixels_;
    std::vector<std::uint32_t> sums_;  // a row's columns, summed over the rows of a row out
    int rowsIn_ = 0, rowsHere_ = 0, row_ = 0;
    GreyImage out_;
};

int PositiveInt(Dict* dict, const char* key, const char* shortKey) {
    Object value = dict->lookup(key);
    if (value.isNull()) value = dict->lookup(shortKey);
    return value.isInt() && value.getInt() > 0 ? value.getInt() : 0;
}

bool IsTrue(Dict* dict, const char* key, const char* shortKey) {
    Object value = dict->lookup(key);
    if (value.isNull()) value = dict->lookup(shortKey);
    return value.isBool() && value.getBool();
}

// JPEG 2000 data carries colours of its own, which its decoder reports, not the dictionary.
bool InOwnColours(Dict* dict) {
    const Object filter = dict->lookup("Filter");
    if (filter.isName("JPXDecode")) return true;
    if (!filter.isArray()) return false;
    for (int i = 0; i < filter.arrayGetLength(); ++i)
        if (filter.arrayGet(i).isName("JPXDecode")) return true;
    return false;
}

}  // namespace

std::optional<GreyImage> DecodePicture(PDFDoc& doc, Page& page, const PagePicture& picture, double mostDpi) {
    if (!picture.image.isStream() || !(picture.width > 0) || !(picture.height > 0) || !(mostDpi > 0))
        return std::nullopt;
    Dict* dict = picture.image.streamGetDict();
    const int width = PositiveInt(dict, "Width", "W"), height = PositiveInt(dict, "Height", "H");
    const int bits = PositiveInt(dict, "BitsPerComponent", "BPC");
    // Masks paint in the fill colour, and soft masks blend: the renderer knows those.
    if (width == 0 || height == 0 || IsTrue(dict, "ImageMask", "IM") || !dict->lookup("SMask").isNull() ||
        !dict->lookup("Mask").isNull() || InOwnColours(dict))
        return std::nullopt;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return std::nullopt;
    if (static_cast<double>(width) * height > kMostPicturePixels) return std::nullopt;

    Object space = dict->lookup("ColorSpace");
    if (space.isNull()) space = dict->lookup("CS");
    if (space.isNull()) return std::nullopt;
    GfxState state(72, 72, page.getCropBox(), 0, true);
    GfxResources resources(doc.getXRef(), page.getResourceDict(), nullptr);
    GfxColorSpace* colours = GfxColorSpace::parse(&resources, &space, nullptr, &state);
    if (!colours) return std::nullopt;
    Object decode = dict->lookup("Decode");
    if (decode.isNull()) decode = dict->lookup("D");
    GfxImageColorMap map(bits, &decode, colours);  // owns colours
    if (!map.isOk()) return std::nullopt;

    const double inchesWide = picture.width / 72, inchesHigh = picture.height / 72;
    // Square pixels, as a render has, at the picture's coarser resolution.
    const double dpi = std::min({mostDpi, width / inchesWide, height / inchesHigh});
    const int outWidth = std::clamp(static_cast<int>(std::lround(inchesWide * dpi)), 1, width);
    const int outHeight = std::clamp(static_cast<int>(std::lround(inchesHigh * dpi)), 1, height);
    // Grey from JPEG data comes from libjpeg, at the size wanted or just above.
    if (const auto jpeg = JpegGreyRows::For(doc, picture.image, map.getNumPixelComps(), outWidth, outHeight)) {
        const int wide = std::min(outWidth, jpeg->width()), high = std::min(outHeight, jpeg->height());
        Shrinker shrinker(jpeg->width(), jpeg->height(), wide, high);
        while (const unsigned char* line = jpeg->next()) shrinker.add(line);
        return shrinker.finish(high / inchesHigh);
    }
    Shrinker shrinker(width, height, outWidth, outHeight);
    std::vector<unsigned char> grey(static_cast<std::size_t>(width));
    const std::unique_ptr<FlateRows> flate =
        FlateRows::For(doc, picture.image, width, height, map.getNumPixelComps(), bits);
    std::unique_ptr<ImageStream> rows;
    if (!flate) {
        rows = std::make_unique<ImageStream>(picture.image.getStream(), width, map.getNumPixelComps(), bits);
        rows->reset();
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* line = flate ? flate->next() : rows->getLine();
        // A picture cut short is paper after its last row, as the renderer leaves it.
        if (!line) break;
        map.getGrayLine(line, grey.data(), width);
        shrinker.add(grey.data());
    }
    if (rows) rows->close();
    return shrinker.finish(outHeight / inchesHigh);
}

namespace {

// The JPEG picture's own resolution, the coarser of its two; 0 for other data.
double JpegDpi(const PagePicture& picture) {
    if (!JpegGreyRows::Decodes(picture.image) || !(picture.width > 0) || !(picture.height > 0)) return 0;
    Dict* dict = picture.image.streamGetDict();
    const int width = PositiveInt(dict, "Width", "W"), height = PositiveInt(dict, "Height", "H");
    return std::min(width / (picture.width / 72), height / (picture.height / 72));
}

}  // namespace

bool DecodesSmaller(const PagePicture& picture, double dpi) {
    const double own = JpegDpi(picture);
    return own > 0 && own >= 2 * dpi;
}

double EighthDpi(const PagePicture& picture) {
    return JpegDpi(picture) / 8;
}

std::optional<PictureColours> ColoursOf(PDFDoc& doc, const PagePicture& picture) {
    // Chroma this far from grey, of 128 either way, is plainly a colour.
    constexpr int kColoured = 16;
    const auto rows = JpegGreyRows::ColoursAtAnEighth(doc, picture.image);
    if (!rows) return std::nullopt;
    long pixels = 0, coloured = 0;
    double cos = 0, sin = 0;
    while (const unsigned char* row = rows->next()) {
        for (int x = 0; x < rows->width(); ++x, ++pixels) {
            const int cb = row[3 * x + 1] - 128, cr = row[3 * x + 2] - 128;
            if (std::abs(cb) + std::abs(cr) < kColoured) continue;
            ++coloured;
            const double length = std::hypot(cb, cr);
            cos += cb / length;
            sin += cr / length;
        }
    }
    if (pixels == 0) return std::nullopt;
    PictureColours colours;
    colours.coloured = static_cast<double>(coloured) / static_cast<double>(pixels);
    colours.hueAgreement = coloured > 0 ? std::hypot(cos, sin) / static_cast<double>(coloured) : 1;
    return colours;
}

bool PictureColours::manyColours() const {
    // Most of it coloured, and no one hue: a page on coloured paper, or a
    // page with a colour picture beside its print, is neither.
    return coloured >= 0.75 && hueAgreement < 0.5;
}

namespace {

// The strongest repeat of wave at a lag of kShortestPitch to kLongestPitch
// rows that is a peak of its autocorrelation, as a share of its energy.
constexpr int kShortestPitch = 2, kLongestPitch = 16;
double StrongestRepeat(const std::vector<double>& wave) {
    const double energy = std::inner_product(wave.begin(), wave.end(), wave.begin(), 0.0);
    if (!(energy > 0)) return 0;
    std::vector<double> at(kLongestPitch + 2, 0.0);
    for (std::size_t lag = 1; lag < at.size() && lag < wave.size(); ++lag)
        at[lag] =
            std::inner_product(wave.begin() + static_cast<std::ptrdiff_t>(lag), wave.end(), wave.begin(), 0.0) / energy;
    double best = 0;
    for (int lag = kShortestPitch; lag <= kLongestPitch; ++lag)
        if (at[lag] >= at[lag - 1] && at[lag] >= at[lag + 1]) best = std::max(best, at[lag]);
    return best;
}

}  // namespace

double RowRepeat(const GreyImage& image) {
    // Four strips, so that columns or a picture beside the print leave some
    // strips to lines alone; the light is a moving mean of 15 rows.
    constexpr int kStrips = 4, kHalfWindow = 7;
    const int w = image.width, h = image.height;
    if (w < kStrips || h < 2 * (kLongestPitch + 2) || image.pixels.size() < static_cast<std::size_t>(w) * h) return 0;
    std::vector<double> repeats, rows(h), wave(h);
    for (int strip = 0; strip < kStrips; ++strip) {
        const int left = strip * w / kStrips, right = (strip + 1) * w / kStrips;
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = image.pixels.data() + static_cast<std::size_t>(y) * w;
            rows[y] = std::accumulate(row + left, row + right, 0.0) / (right - left);
        }
        for (int y = 0; y < h; ++y) {
            const int from = std::max(0, y - kHalfWindow), to = std::min(h, y + kHalfWindow + 1);
            wave[y] = rows[y] - std::accumulate(rows.begin() + from, rows.begin() + to, 0.0) / (to - from);
        }
        repeats.push_back(StrongestRepeat(wave));
    }
    std::sort(repeats.begin(), repeats.end());
    return repeats[kStrips / 2];
}

GreyImage Reduced(const GreyImage& image, double dpi) {
    if (!(dpi > 0) || dpi >= image.dpi || image.width <= 0 || image.height <= 0) return image;
    const double scale = dpi / image.dpi;
    const int width = std::max(1, static_cast<int>(std::lround(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height * scale)));
    Shrinker shrinker(image.width, image.height, width, height);
    for (int y = 0; y < image.height; ++y)
        shrinker.add(image.pixels.data() + static_cast<std::size_t>(y) * image.width);
    return shrinker.finish(image.dpi * height / image.height);
}

GreyImage Enlarged(const unsigned char* pixels, int width, int height, int bytesPerRow, double dpi, double toDpi) {
    GreyImage out;
    if (!pixels || width <= 0 || height <= 0 || !(dpi > 0) || !(toDpi >= dpi)) return out;
    const double scale = toDpi / dpi;
    out.width = static_cast<int>(std::lround(width * scale));
    out.height = static_cast<int>(std::lround(height * scale));
    out.dpi = dpi * out.height / height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    // Fixed point, 8 bits of fraction; each pixel out from the four in nearest its centre.
    std::vector<int> x0(static_cast<std::size_t>(out.width)), fx(static_cast<std::size_t>(out.width));
    for (int x = 0; x < out.width; ++x) {
        const double at = std::clamp((x + 0.5) / scale - 0.5, 0.0, width - 1.0);
        x0[x] = std::min(static_cast<int>(at), width - 2 < 0 ? 0 : width - 2);
        fx[x] = static_cast<int>((at - x0[x]) * 256);
    }
    const int right = width > 1 ? 1 : 0;
    for (int y = 0; y < out.height; ++y) {
        const double at = std::clamp((y + 0.5) / scale - 0.5, 0.0, height - 1.0);
        const int y0 = std::min(static_cast<int>(at), height - 2 < 0 ? 0 : height - 2);
        const int fy = static_cast<int>((at - y0) * 256);
        const unsigned char* top = pixels + static_cast<std::ptrdiff_t>(y0) * bytesPerRow;
        const unsigned char* bottom = height > 1 ? top + bytesPerRow : top;
        unsigned char* row = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            const int i = x0[x], f = fx[x];
            const int upper = top[i] * (256 - f) + top[i + right] * f;
            const int lower = bottom[i] * (256 - f) + bottom[i + right] * f;
            row[x] = static_cast<unsigned char>((upper * (256 - fy) + lower * fy) >> 16);
        }
    }
    return out;
}

}  // namespace pagemill
