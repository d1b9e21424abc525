// The page-level flow of OCR: a page without text is looked at (its picture
// decoded, or a render) and read by its thread's engine where the look saw writing.
#include "pagemill/Ocr.h"

#include "pagemill/Debug.h"
#include "pagemill/OcrPicture.h"
#include "pagemill/OcrTriage.h"
#include "pagemill/PageInk.h"

#include <poppler-image.h>
#include <poppler-page.h>
#include <poppler/Page.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace pagemill {
namespace {

// While a page is read, tells the host every so often that the work goes on,
// up to a time limit: a page stuck past it is the host's to stop.
class ReadingTicker {
public:
    ReadingTicker(const std::function<void(int)>& reading, std::chrono::steady_clock::time_point until) {
        if (!reading) return;
        try {
            thread_ = std::thread([this, &reading, until] {
                std::unique_lock lock(mutex_);
                while (!done_ && std::chrono::steady_clock::now() < until) {
                    lock.unlock();
                    reading(0);
                    lock.lock();
                    changed_.wait_for(lock, kOcrTickInterval, [this] { return done_; });
                }
            });
        } catch (const std::system_error&) {
            // No thread to spare: the page is read without ticks.
        }
    }
    ~ReadingTicker() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ReadingTicker(const ReadingTicker&) = delete;
    ReadingTicker& operator=(const ReadingTicker&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

bool HasInk(const poppler::page& page) {
    return LookAt(page).ink;
}

namespace {

// A page that is one picture: it, and the resolutions it is looked at and read at.
struct PictureOnPage {
    PagePicture picture;
    double lookDpi = 0, readDpi = 0;
    bool twice = false;  // decoded small to be looked at, again to be read (DecodesSmaller)

    std::optional<GreyImage> decode(const BlankPage& blank, bool toRead) const {
        return DecodePicture(*blank.pdf, *blank.page, picture, toRead || !twice ? readDpi : lookDpi);
    }
    // The look at a JPEG picture decoded from its blocks' mean levels alone,
    // where that, or its colours there, show it plainly holds no writing;
    // none where they do not.
    std::optional<PageLook> firstLook(const BlankPage& blank) const;
};

PageLook LookAtPictureOf(const BlankPage& blank, const GreyImage& picture) {
    const PDFRectangle* box = blank.page->getCropBox();
    return LookAtPicture(picture, box->x2 - box->x1, box->y2 - box->y1);
}

std::optional<PageLook> PictureOnPage::firstLook(const BlankPage& blank) const {
    const double eighth = EighthDpi(picture);
    if (!(eighth > 0) || eighth >= lookDpi) return std::nullopt;
    const std::optional<GreyImage> coarse = DecodePicture(*blank.pdf, *blank.page, picture, eighth);
    if (!coarse) return std::nullopt;
    const PageLook look = LookAtPictureOf(blank, *coarse);
    if (!look.plainlyNoWriting()) {
        const std::optional<PictureColours> colours = ColoursOf(*blank.pdf, picture);
        if (!colours || !colours->manyColours()) return std::nullopt;
    }
    // Print under uneven light, or on dark paper, can be as dark there as a
    // photograph; its lines still show in the rows.
    if (RowRepeat(*coarse) > kPrintRowRepeat) return std::nullopt;
    return look;
}

// None for a page that is not one picture, or too large to read.
std::optional<PictureOnPage> PictureOn(const BlankPage& blank) {
    if (!blank.pdf || !blank.page) return std::nullopt;
    std::optional<PagePicture> picture = OnlyPicture(*blank.pdf, blank.page);
    if (!picture) return std::nullopt;
    const PDFRectangle* box = blank.page->getCropBox();
    const double width = box->x2 - box->x1, height = box->y2 - box->y1;
    PictureOnPage on{std::move(*picture), LookDpiFor(width, height),
                     OcrResolutionFor(width, height, ReadingDpiFor(PageLook{})), false};
    if (!(on.readDpi > 0)) return std::nullopt;
    on.twice = DecodesSmaller(on.picture, on.lookDpi);
    return on;
}

// The page's text read by Tesseract, when the look saw writing; text itself otherwise.
template <typename Read>
std::string ReadWhereWriting(std::string text, const PageLook& look, OcrEngines& engines, unsigned thread, int index,
                             const Read& read) {
    engines.setShowedWriting(thread, look.writing());
    if (!look.writing()) {
        if (look.ink) Debug("page %d: no text, no writing seen (%s): not read", index + 1, look.describe().c_str());
        return text;
    }
    Debug("page %d: no text, writing seen (%s): read by OCR", index + 1, look.describe().c_str());
    // The thread's first page loads Tesseract and its language data too, which
    // takes seconds on a busy machine. Tesseract's page layout does not look at
    // the deadline: the ticks go on a while past the budget, and a page still
    // busy after that is stuck.
    const ReadingTicker ticker(engines.reading(),
                               std::chrono::steady_clock::now() + 2 * engines.pageBudget() + kOcrTickInterval);
    OcrReader* ocr = engines.forThread(thread);
    if (!ocr) return text;
    if (engines.reading()) engines.reading()(1);
    std::string got = read(*ocr);
    if (IsBlankText(got)) return text;
    return got + '\f';
}

}  // namespace

std::string TextOrOcr(std::string text, const BlankPage& blank, OcrEngines* engines, unsigned thread,
                      bool physicalLayout, int index) {
    if (!engines || !engines->enabled() || !IsBlankText(text)) return text;
    if (engines->seenWithoutWriting(index)) {
        Debug("page %d: no text, no writing seen at the document's first look: not read", index + 1);
        engines->setShowedWriting(thread, false);
        return text;
    }
    const std::optional<PictureOnPage> on = PictureOn(blank);
    if (const std::optional<PageLook> first = on ? on->firstLook(blank) : std::nullopt) {
        Debug("page %d: no text, a picture without paper or in many colours at an eighth of its size (%s): not read",
              index + 1, first->describe().c_str());
        engines->setShowedWriting(thread, false);
        return text;
    }
    if (std::optional<GreyImage> picture = on ? on->decode(blank, false) : std::nullopt) {
        const PageLook look = LookAtPictureOf(blank, *picture);
        return ReadWhereWriting(std::move(text), look, *engines, thread, index, [&](OcrReader& ocr) {
            if (on->twice) picture = on->decode(blank, true);
            return picture ? ocr.read(*picture, physicalLayout, engines->pageBudget(), look, index + 1) : "";
        });
    }
    const poppler::page* page = blank.renderable ? blank.renderable() : nullptr;
    if (!page) return text;
    // In a scanned document the next page is a scan too, mostly: rendered once
    // for reading, it is looked at in that render.
    // A page far larger than a letter page is looked at small first all the same.
    RenderedLook rendered;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    if (engines->lastShowedWriting(thread) && box.width() * box.height() <= kOcrRenderOnceArea)
        rendered = LookAtReadingRender(*page, OcrResolutionFor(box.width(), box.height()));
    const PageLook look = rendered.dpi > 0 ? rendered.look : LookAt(*page);
    return ReadWhereWriting(std::move(text), look, *engines, thread, index, [&](OcrReader& ocr) {
        return ocr.read(*page, physicalLayout, engines->pageBudget(), look, index + 1,
                        rendered.dpi > 0 ? &rendered : nullptr);
    });
}

bool LooksScanned(const BlankPage& first) {
    const std::optional<PictureOnPage> on = PictureOn(first);
    if (on && on->firstLook(first)) return false;
    if (const std::optional<GreyImage> picture = on ? on->decode(first, false) : std::nullopt)
        return LookAtPictureOf(first, *picture).writing();
    const poppler::page* page = first.renderable ? first.renderable() : nullptr;
    return page && LookAt(*page).writing();
}

}  // namespace pagemill
