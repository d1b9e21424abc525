/*
 * Loads the OCR library at run time and hands out a table of its C functions. The first call of
 * Tesseract() runs Open(), which fills the table through ResolveAll(); later calls return the same
 * pointer. One missing function gives nullptr for the whole table, so a caller that gets one can
 * use every entry. TesseractOpened() reads a separate flag and never starts the loading.
 */
#include "pagemill/Tesseract.h"

#include "pagemill/Debug.h"

#include <dlfcn.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace pagemill {
namespace {

// The library of Debian 12's libtesseract5, and of Tesseract 5 built by hand.
constexpr const char* kLibraryName = "libtesseract.so.5";

// Atomic because one thread may ask while another is still inside Open().
std::atomic<bool> g_opened{false};

// Function is deduced from the table's field, so the cast gives dlsym's untyped address the
// signature declared in capi.h; nothing checks that the library agrees.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function) Debug("OCR: %s has no %s", kLibraryName, name);
    return function != nullptr;
}

bool ResolveAll(void* library, TesseractFunctions& f) {
    // Resolve stands left of "&& ok" so that it runs even after a failure: the debug output then
    // names every missing function, not just the first.
    bool ok = Resolve(library, "TessBaseAPICreate", f.create);
    ok = Resolve(library, "TessBaseAPIDelete", f.destroy) && ok;
    ok = Resolve(library, "TessBaseAPIInit4", f.init) && ok;
    ok = Resolve(library, "TessBaseAPIGetLoadedLanguagesAsVector", f.loadedLanguages) && ok;
    ok = Resolve(library, "TessDeleteTextArray", f.deleteTextArray) && ok;
    ok = Resolve(library, "TessDeleteText", f.deleteText) && ok;
    ok = Resolve(library, "TessBaseAPISetPageSegMode", f.setPageSegMode) && ok;
    ok = Resolve(library, "TessBaseAPISetVariable", f.setVariable) && ok;
    ok = Resolve(library, "TessBaseAPISetImage", f.setImage) && ok;
    ok = Resolve(library, "TessBaseAPISetSourceResolution", f.setSourceResolution) && ok;
    ok = Resolve(library, "TessBaseAPISetRectangle", f.setRectangle) && ok;
    ok = Resolve(library, "TessBaseAPIRecognize", f.recognize) && ok;
    ok = Resolve(library, "TessBaseAPIClear", f.clear) && ok;
    ok = Resolve(library, "TessBaseAPIDetectOrientationScript", f.detectOrientationScript) && ok;
    ok = Resolve(library, "TessBaseAPIGetIterator", f.iterator) && ok;
    ok = Resolve(library, "TessResultIteratorDelete", f.deleteIterator) && ok;
    ok = Resolve(library, "TessResultIteratorNext", f.next) && ok;
    ok = Resolve(library, "TessResultIteratorGetUTF8Text", f.utf8Text) && ok;
    ok = Resolve(library, "TessResultIteratorConfidence", f.confidence) && ok;
    ok = Resolve(library, "TessResultIteratorGetPageIteratorConst", f.pageIterator) && ok;
    ok = Resolve(library, "TessPageIteratorIsAtBeginningOf", f.isAtBeginningOf) && ok;
    ok = Resolve(library, "TessPageIteratorBoundingBox", f.boundingBox) && ok;
    ok = Resolve(library, "TessMonitorCreate", f.createMonitor) && ok;
    ok = Resolve(library, "TessMonitorDelete", f.deleteMonitor) && ok;
    ok = Resolve(library, "TessMonitorSetDeadlineMSecs", f.setDeadline) && ok;
    ok = Resolve(library, "TessMonitorSetCancelFunc", f.setCancelFunc) && ok;
    ok = Resolve(library, "TessMonitorSetCancelThis", f.setCancelThis) && ok;
    return ok;
}

// The final 0 of setenv keeps a limit the host has already set.
const TesseractFunctions* Open() {
    // Tesseract parallelises inside a page with OpenMP, whose runtime reads its
    // thread limit when it loads, which is now: the pages already run in
    // parallel, and the two would fight for the cores.
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded afterwards.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        Debug("OCR: cannot open %s (%s); no page is read", kLibraryName, ::dlerror());
        return nullptr;
    }
    // Static, since the returned pointer outlives this call.
    static TesseractFunctions functions{};
    if (!ResolveAll(library, functions)) return nullptr;  // kept open: nothing else to undo
    // Set only once the table is complete: a library lacking a function counts as not opened.
    g_opened = true;
    Debug("OCR: opened %s", kLibraryName);
    return &functions;
}

}  // namespace

const TesseractFunctions* Tesseract() {
    // Initialised once even when threads arrive together, the others waiting for the result. A
    // nullptr is kept too, so a failed opening is not tried again in this process.
    static const TesseractFunctions* const functions = Open();
    return functions;
}

bool TesseractOpened() {
    return g_opened.load();
}

}  // namespace pagemill
