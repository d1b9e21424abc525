// Tesseract, opened when the first page is to be read. Internal header.
//
// Most documents have no page to read, and Tesseract brings some forty
// libraries of its own (image formats, archives, network): linked, every
// host would load them before its first page. So the library is opened by
// name on first need and reached through its C interface.
#pragma once

#include <tesseract/capi.h>

#include <string>

namespace pagemill {

// The functions the engine calls, resolved from the library.
struct TesseractFunctions {
    decltype(&TessBaseAPICreate) create;
    decltype(&TessBaseAPIDelete) destroy;
    decltype(&TessBaseAPIInit4) init;
    decltype(&TessBaseAPIGetLoadedLanguagesAsVector) loadedLanguages;
    decltype(&TessDeleteTextArray) deleteTextArray;
    decltype(&TessDeleteText) deleteText;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode;
    decltype(&TessBaseAPISetVariable) setVariable;
    decltype(&TessBaseAPISetImage) setImage;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution;
    decltype(&TessBaseAPISetRectangle) setRectangle;
    decltype(&TessBaseAPIRecognize) recognize;
    decltype(&TessBaseAPIClear) clear;
    decltype(&TessBaseAPIDetectOrientationScript) detectOrientationScript;
    decltype(&TessBaseAPIGetIterator) iterator;
    decltype(&TessResultIteratorDelete) deleteIterator;
    decltype(&TessResultIteratorNext) next;
    decltype(&TessResultIteratorGetUTF8Text) utf8Text;
    decltype(&TessResultIteratorConfidence) confidence;
    decltype(&TessResultIteratorGetPageIteratorConst) pageIterator;
    decltype(&TessPageIteratorIsAtBeginningOf) isAtBeginningOf;
    decltype(&TessPageIteratorBoundingBox) boundingBox;
    decltype(&TessMonitorCreate) createMonitor;
    decltype(&TessMonitorDelete) deleteMonitor;
    decltype(&TessMonitorSetDeadlineMSecs) setDeadline;
    decltype(&TessMonitorSetCancelFunc) setCancelFunc;
    decltype(&TessMonitorSetCancelThis) setCancelThis;
};

// The library's functions, opened once per process; nullptr when it cannot be
// opened (then no page is read, and the debug output says why).
const TesseractFunctions* Tesseract();

// Whether this process has opened it (for the debug output and tests).
bool TesseractOpened();

}  // namespace pagemill
