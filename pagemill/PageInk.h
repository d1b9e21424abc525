// Whether a page can leave ink at all, read from its contents without drawing.
#pragma once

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

}  // namespace pagemill
