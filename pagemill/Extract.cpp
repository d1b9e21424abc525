#include "pagemill/Extract.h"

#include "pagemill/Ocr.h"
#include "pagemill/PageInk.h"
#include "pagemill/Streams.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace pagemill {
namespace {
// ---- page text ----------------------------------------------------------------

void PageDone(const ExtractOptions& o) {
    if (o.pageDone != nullptr && *o.pageDone) (*o.pageDone)();
}

void AppendText(void* stream, const char* text, int length) {
    static_cast<std::string*>(stream)->append(text, static_cast<size_t>(length));
}

// What one thread reads pages with: its own document, the text device, and a
// poppler-cpp copy of the document made only when a page is to be rendered.
class PageReader {
public:
    PageReader(const OpenDocument& doc, PDFDoc& pdf, bool physicalLayout)
        : doc_(doc), pdf_(pdf), device_(AppendText, &text_, physicalLayout, 0, false, false),
          streams_(pdf, doc.sharedStreams()) {
        device_.setTextEOL(eolUnix);
        device_.setTextPageBreaks(true);
    }

    // The page's text as poppler writes it, ending in a form feed; nothing at all,
    // not even the form feed, for a page poppler cannot read (pdftotext's rule).
    std::optional<std::string> text(int index) {
        text_.clear();
        if (pdf_.getPage(index + 1) == nullptr) return std::nullopt;
        // 72 dpi, unrotated, over the media box and not cropped to anything, as pdftotext reads.
        streams_.prepare(index + 1);
        pdf_.displayPage(&device_, index + 1, 72, 72, 0, true, false, false);
        streams_.restore();
        // A character that maps to U+0000 is written as a NUL byte, which makes most
        // tools take the file for binary: it is dropped, and the text after it kept.
        std::erase(text_, '\0');
        return std::move(text_);
    }

    // Whether the page may show writing, drawn text or not (see PageMayShowWriting).
    bool mayPaint(int index) { return PageMayShowWriting(pdf_, index + 1); }

    // Reads the page tree on to at least page index (zero-based), up to end, in
    // steps of many pages: read page by page, each page's dictionary comes from
    // an object stream that has left poppler's small cache since the last page,
    // and is parsed all over again.
    void readTreeAhead(int index, int end) {
        constexpr int kPagesAhead = 128;
        if (index < treeRead_) return;
        treeRead_ = std::min(index + kPagesAhead, end);
        pdf_.getPage(treeRead_);
    }

    // The page for rendering; nullptr when it cannot be had.
    poppler::page* renderable(int index) {
        if (!rendering_) {
            if (renderingFailed_) return nullptr;
            rendering_ = doc_.openForRendering();
            renderingFailed_ = !rendering_;
            if (!rendering_) return nullptr;
        }
        page_.reset(rendering_->create_page(index));
        return page_.get();
    }

private:
    const OpenDocument& doc_;
    PDFDoc& pdf_;
    std::string text_;
    TextOutputDev device_;
    std::unique_ptr<poppler::document> rendering_;
    std::unique_ptr<poppler::page> page_;
    bool renderingFailed_ = false;
    int treeRead_ = 0;  // pages of the tree read so far
    PageStreams streams_;
};

// The page's output bytes; none for a page that cannot be read.
std::string PageOutput(PageReader& reader, int index, const ExtractOptions& o, unsigned thread,
                       const PageTransform& transform) {
    std::optional<std::string> text = reader.text(index);
    // A blank page that paints nothing is not rendered to look for ink.
    if (text && o.ocr && o.ocr->enabled() && IsBlankText(*text) && reader.mayPaint(index)) {
        if (poppler::page* page = reader.renderable(index))
            text = TextOrOcr(std::move(*text), *page, o.ocr, thread, o.physicalLayout, index);
    }
    PageDone(o);
    return text ? transform(*text) : std::string();
}

bool ExtractSequential(const OpenDocument& doc, const ExtractOptions& o, const PageTransform& transform,
                       const PageSink& sink) {
    PageReader reader(doc, doc.document(), o.physicalLayout);
    for (int i = o.range.begin; i < o.range.end; ++i) {
        if (!sink(PageOutput(reader, i, o, 0, transform))) return false;
    }
    return true;
}

// Pages go out in chunks; threads claim chunks in order, run at most kWindow
// chunks ahead of the writer (which bounds memory), and the calling thread
// writes each chunk as soon as it and all before it are done.
class ParallelExtraction {
public:
    static constexpr int kPagesPerChunk = 4;
    static constexpr int kChunksAheadPerThread = 4;

    ParallelExtraction(const OpenDocument& doc, const ExtractOptions& o, const PageTransform& transform,
                       unsigned threads, int pagesPerChunk = kPagesPerChunk)
        : doc_(doc),
          options_(o),
          transform_(transform),
          pagesPerChunk_(pagesPerChunk),
          chunks_((o.range.end - o.range.begin + pagesPerChunk - 1) / pagesPerChunk),
          window_(static_cast<int>(threads) * kChunksAheadPerThread),
          done_(static_cast<size_t>(chunks_)),
          ready_(static_cast<size_t>(chunks_), 0) {}

    ~ParallelExtraction() { stopAndJoin(); }

    // Starts the threads; false when not all of them could be started (no memory
    // for a stack, say): those already running are stopped and joined, and the
    // caller extracts on its own thread instead. Nothing has been written then.
    bool start(unsigned threads) {
        try {
            workers_.reserve(threads);
            for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this, t] { work(t); });
            return true;
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        stopAndJoin();
        return false;
    }

    bool writeInOrder(const PageSink& sink) {
        for (int c = 0; c < chunks_; ++c) {
            std::string text;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return failed_ || ready_[c]; });
                if (failed_) return false;
                text = std::move(done_[c]);
                done_[c] = std::string();
                written_ = c + 1;
            }
            changed_.notify_all();
            if (!sink(text)) {
                stop();
                return false;
            }
        }
        return true;
    }

private:
    void stopAndJoin() {
        stop();
        for (std::thread& w : workers_) w.join();
        workers_.clear();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            failed_ = failed_ || written_ < chunks_;
        }
        changed_.notify_all();
    }

    void work(unsigned index) {
        try {
            std::unique_ptr<PDFDoc> own;
            PDFDoc* pdf = &doc_.document();  // the first thread uses the caller's document
            if (index > 0) {
                own = doc_.openAnother();
                if (!own) throw std::runtime_error("cannot open the document again");
                pdf = own.get();
            }
            PageReader reader(doc_, *pdf, options_.physicalLayout);
            while (extractNextChunk(reader, index)) {
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                failed_ = true;
            }
            changed_.notify_all();
        }
    }

    bool extractNextChunk(PageReader& reader, unsigned thread) {
        int c;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return failed_ || next_ >= chunks_ || next_ < written_ + window_; });
            if (failed_ || next_ >= chunks_) return false;
            c = next_++;
        }
        const int first = options_.range.begin + c * pagesPerChunk_;
        const int last = std::min(first + pagesPerChunk_, options_.range.end);
        reader.readTreeAhead(last - 1, options_.range.end);
        std::string text;
        for (int i = first; i < last; ++i) text += PageOutput(reader, i, options_, thread, transform_);
        {
            std::lock_guard lock(mutex_);
            done_[c] = std::move(text);
            ready_[c] = 1;
        }
        changed_.notify_all();
        return true;
    }

    const OpenDocument& doc_;
    const ExtractOptions& options_;
    const PageTransform& transform_;
    const int pagesPerChunk_;
    const int chunks_;
    const int window_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> done_;
    std::vector<char> ready_;
    int next_ = 0;     // next chunk to claim
    int written_ = 0;  // chunks handed to the sink
    bool failed_ = false;
    std::vector<std::thread> workers_;
};

// A first page without text is rendered to tell a scan from a blank page.
bool FirstPageLooksScanned(const OpenDocument& doc, int index) {
    PageReader reader(doc, doc.document(), true);
    const std::optional<std::string> text = reader.text(index);
    if (!text || !IsBlankText(*text) || !reader.mayPaint(index)) return false;
    const std::unique_ptr<poppler::document> rendering = doc.openForRendering();
    return rendering && LooksScanned(*rendering, index);
}

unsigned ThreadsFor(const ExtractOptions& o) {
    // Below this many pages a second document costs more than it saves.
    constexpr int kParallelFromPages = 16;
    if (o.range.end - o.range.begin < kParallelFromPages) return 1;
    unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    const int chunks =
        (o.range.end - o.range.begin + ParallelExtraction::kPagesPerChunk - 1) / ParallelExtraction::kPagesPerChunk;
    return std::min(threads, static_cast<unsigned>(chunks));
}

unsigned ScannedThreadsFor(const ExtractOptions& o) {
    const unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    return std::min(threads, static_cast<unsigned>(o.range.end - o.range.begin));
}

}  // namespace

bool ExtractPages(const OpenDocument& doc, const ExtractOptions& options, const PageTransform& transform,
                  const PageSink& sink) {
    if (options.range.begin >= options.range.end) return true;
    // A scanned page takes seconds: such documents go one page at a time to every core.
    const bool scanned = options.ocr && options.ocr->enabled() && options.range.end - options.range.begin > 1 &&
                         FirstPageLooksScanned(doc, options.range.begin);
    const unsigned threads = scanned ? ScannedThreadsFor(options) : ThreadsFor(options);
    if (options.ocr) options.ocr->prepare(std::max(threads, 1u));
    if (threads <= 1) return ExtractSequential(doc, options, transform, sink);
    {
        ParallelExtraction extraction(doc, options, transform, threads,
                                      scanned ? 1 : ParallelExtraction::kPagesPerChunk);
        if (extraction.start(threads)) return extraction.writeInOrder(sink);
    }
    return ExtractSequential(doc, options, transform, sink);
}

}  // namespace pagemill
