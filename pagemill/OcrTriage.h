// Whether a page without text holds writing worth reading, decided from a small
// render before Tesseract is asked. Internal header.
//
// Photographs, shadings, drawings and logos have ink but no writing, and
// reading them costs seconds for nothing. Printed writing, at any resolution,
// is rows of marks the size of letters standing on a common line; that is
// what the look counts, in a grey render at kLookDpi. Symbols in rows pass it
// too: Tesseract's confidence is the last word on those.
#pragma once

#include <poppler-image.h>

#include <string>

namespace poppler {
class page;
}

namespace pagemill {

struct GreyImage;

// Letters of 6 pt are 4 pixels high at this resolution, and a letter page is
// under a million pixels.
constexpr double kLookDpi = 100;

// The resolution a page of width x height points is looked at: kLookDpi, less
// for a page larger than a letter page (see LookAt).
double LookDpiFor(double width, double height);

struct PageLook {
    bool ink = false;                    // something darker than light grey
    int marks = 0;                       // dark marks the size of letters
    int rows = 0;                        // rows of them that line up as printed text does
    int rowMarks = 0;                    // the marks in those rows
    double markPoints = 0;               // their median height, in points
    double darkShare = 0;                // the share of the page below the ink threshold
    double paperShare = 0;               // the share about as light as the lightest of it
    double rowsTop = 0, rowsBottom = 1;  // where the rows are, as shares of the page's height
    // Where the ink is (shapes a small letter's size or more, in rows or not),
    // as shares of the page's width and height.
    double inkLeft = 0, inkTop = 0, inkRight = 1, inkBottom = 1;
    bool columns = false;     // a bare band down the rows: columns, a table, a form
    bool sizesMixed = false;  // headings or headlines, or shapes too large for letters
    bool writing() const;
    // Print in one column, of one size, and little else: read as one block of lines, without
    // looking for columns, rules and pictures.
    bool oneColumn() const;
    // Mostly dark with little paper: so even in a coarse look, where print
    // blurs into grey, a page of it never is.
    bool plainlyNoWriting() const;
    // One line for the debug output.
    std::string describe() const;
};

// The look at a grey image of dpi pixels per inch (one byte a pixel, rows
// top down, bytesPerRow apart), on a page of paperPixels more around it.
PageLook LookAtPixels(const unsigned char* pixels, int width, int height, int bytesPerRow, double dpi,
                      double paperPixels = 0);

// The look at a page that is one picture (OcrPicture.h), drawn on a page of
// width x height points; rowsTop and rowsBottom are shares of the picture's height.
PageLook LookAtPicture(const GreyImage& picture, double pageWidth, double pageHeight);

// The look at the page, rendered at kLookDpi (less for a page larger than A4).
PageLook LookAt(const poppler::page& page);

// A page rendered at a resolution to read it at, and the look at a copy of
// that reduced to kLookDpi or less: for the pages of a scanned document, whose
// pictures cost more to decode than to look at, one render serves both.
struct RenderedLook {
    PageLook look;
    poppler::image image;  // grey
    double dpi = 0;        // 0 = not rendered
};
RenderedLook LookAtReadingRender(const poppler::page& page, double dpi);

// The page in grey at dpi, as it is read.
poppler::image RenderForReading(const poppler::page& page, double dpi);

// The part of a width x height image of the page the look was taken of that
// holds its ink, with a margin around it; the whole image when that is most of it. Tesseract's page layout costs by the
// pixel, paper or not.
struct PixelArea {
    int left = 0, top = 0, width = 0, height = 0;
};
PixelArea InkedArea(const PageLook& look, int width, int height, double dpi);

// The resolution to read the page at: letters of the size the look measured
// come out at the height Tesseract reads best, whatever the resolution of the
// scan (a 600 dpi scan of 11 pt print is read at about 200); a page without a
// measure at 300.
double ReadingDpiFor(const PageLook& look);

}  // namespace pagemill
