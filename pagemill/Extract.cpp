#include "pagemill/Extract.h"

#include "pagemill/Ocr.h"
#include "pagemill/PageFonts.h"
#include "pagemill/PageInk.h"
#include "pagemill/PageTree.h"
#include "pagemill/Reading.h"
#include "pagemill/Streams.h"

#include "core/Cpus.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>
#include <poppler/XRef.h>

#include <fcntl.h>
#include <malloc.h>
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

// The document's catalog, as this copy of it reads it from now on: without its
// output intents, from which poppler builds a colour transform for every page
// it draws, never shown by a text (in an archival document it is most of the
// time it takes); and held whole, where poppler would fetch it again for every
// page, out of an object stream it may have let go. Nothing else reads them.
void HoldCatalogWithoutOutputIntents(PDFDoc& pdf) {
    XRef* xref = pdf.getXRef();
    if (xref == nullptr) return;
    const Object catalog = xref->getCatalog();
    if (!catalog.isDict()) return;
    Dict* held = catalog.getDict()->copy(xref);
    held->remove("OutputIntents");
    const Object replacement(held);
    xref->setModifiedObject(&replacement, {xref->getRootNum(), xref->getRootGen()});
    // Not marked as changed: poppler repairs no table that holds a changed object.
    xref->getEntry(xref->getRootNum())->setFlag(XRefEntry::Updated, false);
}

// What one thread reads pages with: its own document, pages made from the tree
// read once for all threads (each freed when the next is made, annotations and
// all), the text device, and a poppler-cpp copy of the document made only when
// a page is to be rendered.
class PageReader {
public:
    // walks: pdf is the tree's own document, read on the thread that walks it.
    PageReader(const OpenDocument& doc, PDFDoc& pdf, PageTree& tree, bool physicalLayout, bool walks)
        : doc_(doc),
          pdf_(pdf),
          physicalLayout_(physicalLayout),
          pages_(tree, pdf, walks),
          device_(AppendText, &text_, physicalLayout, 0, false, false),
          streams_(pdf, doc.sharedStreams()) {
        HoldCatalogWithoutOutputIntents(pdf);
        device_.setTextEOL(eolUnix);
        device_.setTextPageBreaks(true);
    }

    // The page's text as poppler writes it, ending in a form feed; nothing at all,
    // not even the form feed, for a page poppler cannot read (pdftotext's rule).
    std::optional<std::string> text(int index) {
        text_.clear();
        page_.reset();
        page_ = pages_.make(index);
        if (!page_) return std::nullopt;
        // 72 dpi, unrotated, over the media box and not cropped to anything, as pdftotext reads.
        streams_.prepare(page_.get());
        fonts_.display(*page_, device_);
        streams_.restore();
        // Poppler's own reading order stays where the page's words are read better by it.
        if (!physicalLayout_) ReadingPageText(device_.getFlows(), text_);
        // Poppler keeps a page's words until it starts the next page: let go
        // now, or they are held beside the next page's while it is read.
        device_.startPage(0, nullptr, nullptr);
        // A character that maps to U+0000 is written as a NUL byte, which makes most
        // tools take the file for binary: it is dropped, and the text after it kept.
        std::erase(text_, '\0');
        // The text leaves with the page, and the room it took with it.
        std::string page = std::move(text_);
        text_ = std::string();
        return page;
    }

    // Whether the page last read may show writing, drawn text or not (see PageMayShowWriting).
    bool mayPaint(int index) { return PageMayShowWriting(pdf_, page_.get(), index + 1); }

    // The page last read, for OCR: its own picture, or a render made on demand.
    BlankPage blank(int index) {
        return {&pdf_, page_.get(), [this, index]() -> const poppler::page* { return renderable(index); }};
    }

    // The page for rendering; nullptr when it cannot be had.
    poppler::page* renderable(int index) {
        if (!rendering_) {
            if (renderingFailed_) return nullptr;
            rendering_ = doc_.openForRendering();
            renderingFailed_ = !rendering_;
            if (!rendering_) return nullptr;
        }
        rendered_.reset(rendering_->create_page(index));
        return rendered_.get();
    }

private:
    const OpenDocument& doc_;
    PDFDoc& pdf_;
    const bool physicalLayout_;
    PageMaker pages_;
    std::unique_ptr<Page> page_;
    std::string text_;
    TextOutputDev device_;
    KeptFonts fonts_;
    std::unique_ptr<poppler::document> rendering_;
    std::unique_ptr<poppler::page> rendered_;
    bool renderingFailed_ = false;
    PageStreams streams_;
};

// The page's output bytes; none for a page that cannot be read.
std::string PageOutput(PageReader& reader, int index, const ExtractOptions& o, unsigned thread,
                       const PageTransform& transform) {
    std::optional<std::string> text = reader.text(index);
    // A blank page that paints nothing is not rendered to look for ink.
    if (text && o.ocr && o.ocr->enabled() && IsBlankText(*text) && reader.mayPaint(index))
        text = TextOrOcr(std::move(*text), reader.blank(index), o.ocr, thread, o.physicalLayout, index);
    PageDone(o);
    return text ? transform(*text) : std::string();
}

bool ExtractSequential(const OpenDocument& doc, PageTree& tree, const ExtractOptions& o, const PageTransform& transform,
                       const PageSink& sink) {
    PageReader reader(doc, doc.document(), tree, o.physicalLayout, true);
    for (int i = o.range.begin; i < o.range.end; ++i) {
        if (!sink(PageOutput(reader, i, o, 0, transform))) return false;
    }
    return true;
}

// glibc grows a thread's own heap a page at a time, each step an mprotect that
// holds the process's memory map against every other thread's page faults.
// Grown here in a few steps and given back at once, the heap's pages cost
// nothing until used, and growth within it later takes no system call.
void ReserveThreadHeap() {
    constexpr std::size_t kPiece = std::size_t{120} << 10;  // below glibc's least threshold for mmap
    constexpr int kPieces = 64;
    void* pieces[kPieces];
    for (void*& piece : pieces) piece = std::malloc(kPiece);
    // volatile: a compiler may drop blocks that are freed unused.
    void* volatile* held = pieces;
    for (int i = 0; i < kPieces; ++i) std::free(held[i]);
}

// Pages go out in chunks of pages in a row; threads claim chunks in order, run
// at most a few chunks each ahead of the writer (which bounds memory), and the
// calling thread writes each chunk as soon as it and all before it are done.
class ParallelExtraction {
public:
    static constexpr int kPagesPerChunk = 4;  // the fewest
    static constexpr int kChunksAheadPerThread = 3;

    // Pages in a row share object streams, which each thread's document parses
    // again for every page whose objects are in one it no longer holds: long
    // runs of pages, yet at least two for each thread so none is left waiting
    // at the end.
    static int PagesPerChunk(int pages, unsigned threads) {
        constexpr int kMostPagesPerChunk = 64;
        return std::clamp(pages / (2 * static_cast<int>(threads)), kPagesPerChunk, kMostPagesPerChunk);
    }

    ParallelExtraction(const OpenDocument& doc, PageTree& tree, const ExtractOptions& o, const PageTransform& transform,
                       unsigned threads, int pagesPerChunk)
        : doc_(doc),
          tree_(tree),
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
        tree_.abandon();  // no thread waits for pages that will not be found
    }

    void work(unsigned index) {
        try {
            ReserveThreadHeap();
            std::unique_ptr<PDFDoc> own;
            // The first thread uses the caller's document, whose page tree it
            // walks first while the others read the pages found so far.
            PDFDoc* pdf = &doc_.document();
            if (index > 0) {
                own = doc_.openAnother();
                if (!own) throw std::runtime_error("cannot open the document again");
                pdf = own.get();
            } else {
                tree_.walkAll();
            }
            PageReader reader(doc_, *pdf, tree_, options_.physicalLayout, index == 0);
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
    PageTree& tree_;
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

// A first page without text is looked at to tell a scan from a blank page;
// where it shows no writing, it is not looked at again for its own text.
bool FirstPageLooksScanned(const OpenDocument& doc, PageTree& tree, int index, OcrEngines& ocr) {
    PageReader reader(doc, doc.document(), tree, true, true);
    const std::optional<std::string> text = reader.text(index);
    if (!text || !IsBlankText(*text) || !reader.mayPaint(index)) return false;
    const bool scanned = LooksScanned(reader.blank(index));
    if (!scanned) ocr.setSeenWithoutWriting(index);
    return scanned;
}

unsigned ThreadsFor(const ExtractOptions& o) {
    // Below this many pages a second document costs more than it saves.
    constexpr int kParallelFromPages = 16;
    if (o.range.end - o.range.begin < kParallelFromPages) return 1;
    unsigned threads = o.threads ? o.threads : vbk::PageThreadsHere();
    const int chunks =
        (o.range.end - o.range.begin + ParallelExtraction::kPagesPerChunk - 1) / ParallelExtraction::kPagesPerChunk;
    return std::min(threads, static_cast<unsigned>(chunks));
}

unsigned ScannedThreadsFor(const ExtractOptions& o) {
    const unsigned threads = o.threads ? o.threads : vbk::PageThreadsHere();
    return std::min(threads, static_cast<unsigned>(o.range.end - o.range.begin));
}

}  // namespace

bool ExtractPages(const OpenDocument& doc, const ExtractOptions& options, const PageTransform& transform,
                  const PageSink& sink) {
    if (options.range.begin >= options.range.end) return true;
    PageTree tree(doc.document());
    // A scanned page takes seconds: such documents go one page at a time to every core.
    if (options.ocr) options.ocr->setSeenWithoutWriting(-1);
    const bool scanned = options.ocr && options.ocr->enabled() && options.range.end - options.range.begin > 1 &&
                         FirstPageLooksScanned(doc, tree, options.range.begin, *options.ocr);
    const unsigned threads = scanned ? ScannedThreadsFor(options) : ThreadsFor(options);
    if (options.ocr) options.ocr->prepare(std::max(threads, 1u));
    if (threads <= 1) return ExtractSequential(doc, tree, options, transform, sink);
    {
        ParallelExtraction extraction(
            doc, tree, options, transform, threads,
            scanned ? 1 : ParallelExtraction::PagesPerChunk(options.range.end - options.range.begin, threads));
        if (extraction.start(threads)) return extraction.writeInOrder(sink);
    }
    // The walk may have stopped with the threads: walked again, from the start.
    PageTree again(doc.document());
    return ExtractSequential(doc, again, options, transform, sink);
}

}  // namespace pagemill
