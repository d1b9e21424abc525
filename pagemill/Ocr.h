// Text from scanned pages: a page with no text layer whose small render shows
// rows of letters (OcrTriage.h) is rendered by poppler in grey, at the
// resolution its letters' size asks for, and read by Tesseract in the
// languages named that are installed. A page whose script (Tesseract's
// orientation and script detection) is none of theirs keeps no text: read
// in the wrong alphabet it would come out as confident nonsense. Internal header.
//
// Each extraction thread has an engine of its own (Tesseract is not shared
// across threads), made on the first page that thread reads and kept with the
// `Engine` for the documents after it. Tesseract's library is opened only then
// (Tesseract.h); its own threads are kept off: the pages already run in
// parallel, and the two fight for the cores.
#pragma once

#include "pagemill/PageMill.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Page;
class PDFDoc;

namespace poppler {
class page;
}  // namespace poppler

namespace pagemill {

struct GreyImage;
struct PageLook;
struct RenderedLook;

// Rendering is capped: a page larger than this many pixels at the resolution
// wanted is rendered at a lower one, and one that would need fewer than
// kOcrMinimumDpi to fit is not read at all.
constexpr double kOcrDpi = 300;
constexpr double kOcrMinimumDpi = 50;
constexpr double kOcrMaximumPixels = 40e6;
constexpr double kOcrMaximumSide = 30000;

// Letters (the look's median mark) fewer pixels high than this at a
// picture's own resolution are enlarged to be read: 10 pt print reads as well
// at 100 dpi as at 300, and loses a fifth of its words at 75.
constexpr double kOcrLeastMarkPixels = 8;
// A page whose words Tesseract reads with this mean confidence (0..100) or
// more is in a script of its languages: it is not asked for the script. Clean
// print reads at about 95, a script of none of them at 35 to 55.
constexpr double kOcrSureOfScript = 85;
// A script Tesseract names with less confidence than this is not held against
// the languages (its scale: about 5 for a clear line of print).
constexpr float kOcrScriptConfidence = 2;
// Pages up to this area (square points; four letter pages) that follow a page
// read are rendered for reading at once.
constexpr double kOcrRenderOnceArea = 4 * 612 * 792;

// The script is told from a band this many inches high from the first row of print.
constexpr double kOcrScriptBand = 2.5;
// and at this resolution at least.
constexpr double kOcrScriptDpi = 300;

// While a page is read, the host hears this often that work goes on.
constexpr std::chrono::milliseconds kOcrTickInterval{500};

// The resolution to render a page of width x height points at, wanted dpi
// where it fits; 0 = refuse.
double OcrResolutionFor(double widthPoints, double heightPoints, double wanted = kOcrDpi);

// The languages of "eng+deu" whose data Tesseract loads, in the same form;
// "" when none. Learnt from the first engine made for that list.
std::string AvailableOcrLanguages(const std::string& requested);

// The script Tesseract's script detection names for a language's text
// ("Latin", "Cyrillic"...); "" for a language not known here, which is taken
// to be read in any script.
std::string ScriptOf(const std::string& language);

// One Tesseract engine; for one thread at a time.
class OcrReader {
public:
    // languages as OcrLanguages names them; those not installed are skipped.
    explicit OcrReader(const std::string& languages);
    ~OcrReader();
    OcrReader(const OcrReader&) = delete;
    OcrReader& operator=(const OcrReader&) = delete;

    bool ready() const;
    // A page read is cut short once this many words are read (0: only its budget cuts it).
    void setWordLimit(int words);
    // The languages loaded, "eng+rus"; "" when none.
    const std::string& languages() const;
    // The page's text, lines ending in '\n', in Tesseract's reading order or
    // (physicalLayout) set on a character grid from the words' positions,
    // rendered at the resolution the look asks for (or less, see
    // OcrResolutionFor). Rendering and reading get budget in all; what was
    // read by then is kept. pageNumber (from 1) names the page in the debug output.
    // rendered, when given and near that resolution, is read instead of a new render.
    std::string read(const poppler::page& page, bool physicalLayout, std::chrono::milliseconds budget,
                     const PageLook& look, int pageNumber, const RenderedLook* rendered = nullptr);
    // The same for a page that is one picture, decoded (OcrPicture.h): read at
    // the resolution the look asks for, or the picture's own where that is lower.
    std::string read(const GreyImage& picture, bool physicalLayout, std::chrono::milliseconds budget,
                     const PageLook& look, int pageNumber);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The engines of an `Engine`'s extraction threads: slot i belongs to thread i.
class OcrEngines {
public:
    explicit OcrEngines(OcrSettings settings = {});

    void configure(const OcrSettings& settings);
    bool enabled() const { return settings_.enabled; }
    std::chrono::milliseconds pageBudget() const { return settings_.pageBudget; }
    // Told when a page begins to be read (1) and while it is read (0); see
    // Engine::setPageReading. Set before a conversion, read by its threads.
    void setReading(std::function<void(int begun)> reading) { reading_ = std::move(reading); }
    const std::function<void(int)>& reading() const { return reading_; }
    // Makes room for threads slots; on the calling thread, before they start.
    void prepare(unsigned threads);
    // Thread index's engine, made on first use; nullptr when OCR is off or
    // no language is installed.
    OcrReader* forThread(unsigned index);
    // Whether thread index's last page without text showed writing: its next
    // one is rendered for reading at once (see LookAtReadingRender).
    bool lastShowedWriting(unsigned index) const {
        return index < lastShowedWriting_.size() && lastShowedWriting_[index];
    }
    void setShowedWriting(unsigned index, bool writing) {
        if (index < lastShowedWriting_.size()) lastShowedWriting_[index] = writing;
    }
    // The page (from 0; -1 for none) of the document being converted that its
    // first look, to tell whether it is scanned, saw no writing on: its
    // verdict stands for the page's own text. Set before its threads start.
    void setSeenWithoutWriting(int page) { seenWithoutWriting_ = page; }
    bool seenWithoutWriting(int page) const { return page >= 0 && page == seenWithoutWriting_; }

private:
    void tellSettings() const;  // to the debug output

    OcrSettings settings_;
    std::function<void(int)> reading_;
    std::vector<std::unique_ptr<OcrReader>> readers_;
    std::vector<char> lastShowedWriting_;
    int seenWithoutWriting_ = -1;
};

// Whether extracted text has nothing but blanks.
bool IsBlankText(std::string_view text);

// Whether a page whose text is blank has anything drawn on it.
bool HasInk(const poppler::page& page);

// A page without text as OCR sees it: poppler's own page, whose one picture
// (PageInk.h), where it is one, is decoded and looked at; else a render,
// made on demand (nullptr when it cannot be).
struct BlankPage {
    PDFDoc* pdf = nullptr;
    Page* page = nullptr;
    std::function<const poppler::page*()> renderable;
};

// The page's text, read by OCR when its own text is blank and it shows
// writing; text itself otherwise. Ends in a form feed, as poppler's text does.
// engines may be null (OCR off); thread is the extracting thread's slot;
// index (from 0) names the page in the debug output.
std::string TextOrOcr(std::string text, const BlankPage& page, OcrEngines* engines, unsigned thread,
                      bool physicalLayout, int index);

// Whether a document looks scanned: its first page in range, without text, shows writing.
// Such a document is read one page at a time on every core, short as it may be.
bool LooksScanned(const BlankPage& first);

}  // namespace pagemill
