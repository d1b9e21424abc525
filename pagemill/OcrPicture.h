// The picture a scanned page is, decoded to grey from the document itself:
// looked at and read without rendering the page. Splash would convert each
// pixel's colour in floating point and scale it, twice (the look, then the
// reading); here each row is converted by poppler's colour map and summed
// into the size wanted as it is decoded, once. Internal header.
#pragma once

#include <optional>
#include <vector>

class Page;
class PDFDoc;

namespace pagemill {

struct PagePicture;

// A grey image: one byte a pixel, rows top down, width bytes apart.
struct GreyImage {
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    double dpi = 0;
};

// The picture in grey at mostDpi or at its own resolution where that is lower
// (never enlarged); none for a picture this does not decode (a mask, one with
// a soft mask, one whose colours are the decoder's own): the page is rendered.
std::optional<GreyImage> DecodePicture(PDFDoc& doc, Page& page, const PagePicture& picture, double mostDpi);

// Whether the picture costs much less to decode at dpi (JPEG data of at least
// twice that resolution, which libjpeg decodes at a half, a quarter or an
// eighth of its size): it is decoded small to be looked at, and again to be read.
bool DecodesSmaller(const PagePicture& picture, double dpi);

// The resolution of an eighth of the picture's JPEG data, which libjpeg decodes
// from the blocks' mean levels alone, nearly without its transform; 0 for other data.
double EighthDpi(const PagePicture& picture);

// The colours of a JPEG picture in YCbCr, from its blocks' mean colours: the
// share of them plainly coloured, and how far their hues agree (1: all one
// hue, as paper of a colour with print on it; 0: spread all round, as a
// photograph's). None for other data.
struct PictureColours {
    double coloured = 0;
    double hueAgreement = 1;
    // A photograph in many colours: no paper of one colour is most of it.
    bool manyColours() const;
};
std::optional<PictureColours> ColoursOf(PDFDoc& doc, const PagePicture& picture);

// How strongly the mean levels of the image's rows rise and fall again at a
// line pitch of 2 to 16 pixels, once the light across it is taken away: the
// median over four strips side by side of the strongest repeat, 0 to 1. Lines
// of print, even blurred into grey at an eighth of a scan's size, repeat so
// (0.55-0.95); photographs seldom do (under 0.45).
double RowRepeat(const GreyImage& image);
// Above this the rows look like lines of print.
constexpr double kPrintRowRepeat = 0.6;

// A copy at dpi, each pixel the mean of those it covers; the image itself
// when dpi is not lower than its own.
GreyImage Reduced(const GreyImage& image, double dpi);

// Rows of a grey image (bytesPerRow apart) at dpi, enlarged to toDpi by
// bilinear interpolation.
GreyImage Enlarged(const unsigned char* pixels, int width, int height, int bytesPerRow, double dpi, double toDpi);

}  // namespace pagemill
