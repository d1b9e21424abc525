// Text from scanned pages: a page with no text layer but with ink on it is
// rendered by poppler (grey, 300 dpi) and read by Tesseract. Internal header.
//
// "Has ink" stands for "draws an image": poppler-cpp does not list a page's
// images, so a text-less page is rendered small and read only when something
// is drawn on it. A blank page costs that small render and stays blank.
//
// Each extraction thread has an engine of its own (Tesseract is not shared
// across threads), made on the first page that thread reads and kept with the
// `Engine` for the documents after it. Tesseract's own threads are kept off:
// the pages already run in parallel, and the two fight for the cores.
#pragma once

#include "pagemill/PageMill.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace poppler {
class document;
class page;
}  // namespace poppler

namespace pagemill {

// Rendering is capped: a page larger than this many pixels at 300 dpi is
// rendered at a lower resolution, and one that would need fewer than
// kOcrMinimumDpi to fit is not read at all.
constexpr double kOcrDpi = 300;
constexpr double kOcrMinimumDpi = 50;
constexpr double kOcrMaximumPixels = 40e6;
constexpr double kOcrMaximumSide = 30000;

// Words Tesseract is not confident of are dropped, and so is a block (a region
// of the page) whose words it is, on average, not confident of: drawings,
// logos and icons come out as a few doubtful "words" or a block of them, while
// text, even a poor scan's, keeps most words well above these (0..100).
constexpr float kOcrMinimumWordConfidence = 40;
constexpr float kOcrMinimumBlockConfidence = 60;

// While a page is read, the host hears this often that work goes on.
constexpr std::chrono::milliseconds kOcrTickInterval{500};

// The resolution to render a page of width x height points at; 0 = refuse.
double OcrResolutionFor(double widthPoints, double heightPoints);

// The languages of "eng+deu" whose data Tesseract can load, in the same form;
// "" when none can. Asked of Tesseract once per process for each list.
std::string AvailableOcrLanguages(const std::string& requested);

// One Tesseract engine; for one thread at a time.
class OcrReader {
public:
    // languages as AvailableOcrLanguages gives them (not empty).
    explicit OcrReader(const std::string& languages);
    ~OcrReader();
    OcrReader(const OcrReader&) = delete;
    OcrReader& operator=(const OcrReader&) = delete;

    bool ready() const;
    // The page's text, lines ending in '\n', in Tesseract's reading order or
    // (physicalLayout) set on a character grid from the words' positions.
    // Rendering and reading get budget in all; what was read by then is kept.
    std::string read(const poppler::page& page, bool physicalLayout, std::chrono::milliseconds budget);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The engines of an `Engine`'s extraction threads: slot i belongs to thread i.
class OcrEngines {
public:
    explicit OcrEngines(OcrSettings settings = {}) : settings_(std::move(settings)) {}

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

private:
    OcrSettings settings_;
    std::function<void(int)> reading_;
    std::vector<std::unique_ptr<OcrReader>> readers_;
};

// Whether extracted text has nothing but blanks.
bool IsBlankText(std::string_view text);

// Whether a page whose text is blank has anything drawn on it.
bool HasInk(const poppler::page& page);

// The page's text, read by OCR when its own text is blank and it has ink;
// text itself otherwise. Ends in a form feed, as poppler's text does.
// engines may be null (OCR off); thread is the extracting thread's slot.
std::string TextOrOcr(std::string text, const poppler::page& page, OcrEngines* engines, unsigned thread,
                      bool physicalLayout);

// Whether a document looks scanned: its first page in range has no text but ink.
// Such a document is read one page at a time on every core, short as it may be.
bool LooksScanned(poppler::document& doc, int page);

}  // namespace pagemill
