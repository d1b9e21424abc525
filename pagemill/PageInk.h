// Whether a page can leave ink at all, read from its contents without drawing.
#pragma once

#include <poppler/Object.h>

#include <optional>

class Page;
class PDFDoc;

namespace pagemill {

// Whether anything on the page (one-based) may leave ink when drawn: false only
// when its contents hold no operator that paints and it has no annotations, so
// a blank page is told from a scan without rendering it; false too when a
// content stream is in an image-only filter, which is never rendered.
bool PageMayPaint(PDFDoc& doc, int pageNumber);
// The same for a page of doc made outside its catalog; true for none.
bool PageMayPaint(PDFDoc& doc, Page* page);

// Whether a page without text may show writing, read from its contents without
// drawing: false for a page that paints nothing, and for one that paints only
// shadings, strokes and fewer filled shapes than a few lines of letters drawn
// as outlines take, and pictures smaller than a line of scanned print (a
// logo). The rest is for the look at its render (OcrTriage.h) to tell.
bool PageMayShowWriting(PDFDoc& doc, int pageNumber);
// The same for a page of doc made outside its catalog, numbered pageNumber.
bool PageMayShowWriting(PDFDoc& doc, Page* page, int pageNumber);

// The one picture a page paints, as a scanner or an image converter makes a
// page: upright, unclipped, inside the crop box, with nothing else painted.
struct PagePicture {
    Object image;                  // the picture's stream
    double width = 0, height = 0;  // drawn, in points
};
// The page's picture; none for any other page (it is rendered to be looked at).
std::optional<PagePicture> OnlyPicture(PDFDoc& doc, Page* page);

}  // namespace pagemill
