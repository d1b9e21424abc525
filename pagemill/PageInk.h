// Whether a page can leave ink at all, read from its contents without drawing.
#pragma once

class PDFDoc;

namespace pagemill {

// Whether anything on the page (one-based) may leave ink when drawn: false only
// when its contents hold no operator that paints and it has no annotations, so
// a blank page is told from a scan without rendering it.
bool PageMayPaint(PDFDoc& doc, int pageNumber);

// Whether a page without text may show writing, read from its contents without
// drawing: false for a page that paints nothing, and for one that paints only
// shadings, strokes and fewer filled shapes than a few lines of letters drawn
// as outlines take, and pictures smaller than a line of scanned print (a
// logo). The rest is for the look at its render (OcrTriage.h) to tell.
bool PageMayShowWriting(PDFDoc& doc, int pageNumber);

}  // namespace pagemill
