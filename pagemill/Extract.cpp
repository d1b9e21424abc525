#include "pagemill/Extract.h"

#include "pagemill/Ocr.h"
#include "pagemill/Streams.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Parser.h>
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
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace pagemill {
namespace {

// A PDF announces itself with "%PDF-" within its first 1024 bytes (poppler reads
// many that do not).
bool LooksLikePdf(const std::vector<char>& bytes) {
    const size_t n = std::min<size_t>(bytes.size(), 1024);
    static constexpr char kMark[] = "%PDF-";
    return std::search(bytes.begin(), bytes.begin() + static_cast<long>(n), kMark, kMark + 5) !=
           bytes.begin() + static_cast<long>(n);
}

// An encrypted document that the passwords do not open comes back locked
// (not ok, errEncrypted); one that cannot be read at all, as nullptr.
std::unique_ptr<PDFDoc> Load(const Bytes& bytes, const std::string& owner, const std::string& user) {
    auto doc = std::make_unique<PDFDoc>(
        new MemStream(bytes->data(), 0, static_cast<Goffset>(bytes->size()), Object(objNull)),
        std::optional<GooString>(std::in_place, owner), std::optional<GooString>(std::in_place, user));
    if (!doc->isOk() && doc->getErrorCode() != errEncrypted) return nullptr;
    return doc;
}

bool IsLocked(const PDFDoc& doc) {
    return !doc.isOk();
}

// What poppler cannot read is refused: as no PDF at all when it does not even
// start like one, as a damaged one otherwise.
Result Unreadable(const Bytes& bytes) {
    return LooksLikePdf(*bytes) ? kCannotOpen : kNotPdf;
}

bool ReadsAPage(PDFDoc& doc) {
    return doc.getNumPages() > 0 && doc.getPage(1) != nullptr;
}

// Poppler rebuilds a cross-reference table that it cannot follow, but not one
// that leads to the wrong objects (a startxref to an older revision, say) and
// so to no page. An end that points nowhere makes it rebuild the table from
// the objects in the file. A copy of the file, once; nullptr without the memory.
Bytes WithXrefToRebuild(const Bytes& bytes) {
    static constexpr std::string_view kEnd = "\nstartxref\n0\n%%EOF\n";
    try {
        auto copy = std::make_shared<std::vector<char>>();
        copy->reserve(bytes->size() + kEnd.size());
        copy->insert(copy->end(), bytes->begin(), bytes->end());
        copy->insert(copy->end(), kEnd.begin(), kEnd.end());
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Poppler leaves an encrypted document that the passwords do not open locked:
// its pages must not be asked for then, and it is loaded again with the next
// form of the passwords rather than unlocked. Whether passwords were
// given tells "needs a password" from "wrong password"; a document protected
// by an owner password alone opens with none, so that is tried too.
Result Open(const Bytes& bytes, const std::string& owner, const std::string& user, OpenDocument& out) {
    std::unique_ptr<PDFDoc> doc = Load(bytes, owner, user);
    if (!doc) return Unreadable(bytes);
    const auto opened = [&](const std::string& o, const std::string& u) {
        Bytes used = bytes;
        if (!ReadsAPage(*doc)) {
            // One repair pass, kept only when it reads a page.
            if (Bytes rebuilt = WithXrefToRebuild(bytes)) {
                std::unique_ptr<PDFDoc> repaired = Load(rebuilt, o, u);
                if (repaired && !IsLocked(*repaired) && ReadsAPage(*repaired)) {
                    doc = std::move(repaired);
                    used = std::move(rebuilt);
                }
            }
        }
        // A page tree that cannot be read leaves no pages: that is a damaged
        // document, not an empty text.
        if (doc->getNumPages() <= 0) return Unreadable(bytes);
        out = OpenDocument(std::move(used), std::move(doc), o, u);
        return kWritten;
    };
    if (!IsLocked(*doc)) return opened(owner, user);
    for (const PasswordPair& form : PasswordForms(owner, user)) {
        doc = Load(bytes, form.owner, form.user);
        if (doc && !IsLocked(*doc)) return opened(form.owner, form.user);
    }
    const bool given = !owner.empty() || !user.empty();
    if (!given) return kPasswordRequired;
    doc = Load(bytes, "", "");
    if (doc && !IsLocked(*doc)) return opened("", "");
    return kCannotOpen;
}

// ---- page text ----------------------------------------------------------------

// The operators that draw nothing by themselves: state, paths not yet painted,
// clipping, text positioning and marked content. Any other, including one
// unknown here, is taken to paint.
bool DrawsNothing(const char* op) {
    static constexpr std::string_view kQuiet[] = {
        "q",  "Q",  "cm", "w",  "J",  "j",   "M",   "d",  "ri", "i",  "gs", "CS", "cs",  "SC", "SCN", "sc", "scn",
        "G",  "g",  "RG", "rg", "K",  "k",   "BT",  "ET", "Tc", "Tw", "Tz", "TL", "Tf",  "Tr", "Ts",  "Td", "TD",
        "Tm", "T*", "m",  "l",  "c",  "v",   "y",   "h",  "re", "n",  "W",  "W*", "MP",  "DP", "BMC", "BDC", "EMC"};
    return std::find(std::begin(kQuiet), std::end(kQuiet), std::string_view(op)) != std::end(kQuiet);
}

void PageDone(const ExtractOptions& o) {
    if (o.pageDone != nullptr && *o.pageDone) (*o.pageDone)();
}

void AppendText(void* stream, const char* text, int length) {
    static_cast<std::string*>(stream)->append(text, static_cast<size_t>(length));
}

}  // namespace

bool PageMayPaint(PDFDoc& doc, int pageNumber) {
    // Beyond this many objects the contents are taken to paint rather than read on.
    constexpr int kMostObjects = 1 << 20;
    Page* page = doc.getPage(pageNumber);
    if (!page) return true;
    const Object annots = page->getAnnotsObject();
    if (!annots.isNull() && !(annots.isArray() && annots.arrayGetLength() == 0)) return true;
    Object contents = page->getContents();
    // Poppler draws nothing of contents that are neither a stream nor an array of streams.
    if (contents.isArray()) {
        for (int i = 0; i < contents.arrayGetLength(); ++i) {
            if (!contents.arrayGet(i).isStream()) return false;
        }
    } else if (!contents.isStream()) {
        return false;
    }
    Parser parser(doc.getXRef(), &contents, false);
    for (int n = 0; n < kMostObjects; ++n) {
        const Object obj = parser.getObj();
        if (obj.isEOF()) return false;
        if (obj.isError() || (obj.isCmd() && !DrawsNothing(obj.getCmd()))) return true;
    }
    return true;
}

namespace {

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

    // Whether the page may show anything, text or not (see PageMayPaint).
    bool mayPaint(int index) { return PageMayPaint(pdf_, index + 1); }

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
            text = TextOrOcr(std::move(*text), *page, o.ocr, thread, o.physicalLayout);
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

OpenDocument::OpenDocument() = default;
OpenDocument::OpenDocument(Bytes bytes, std::unique_ptr<PDFDoc> doc, std::string owner, std::string user)
    : bytes_(std::move(bytes)),
      streams_(std::make_shared<SharedStreams>()),
      doc_(std::move(doc)),
      owner_(std::move(owner)),
      user_(std::move(user)) {}
OpenDocument::OpenDocument(OpenDocument&&) noexcept = default;
OpenDocument& OpenDocument::operator=(OpenDocument&& other) noexcept {
    // The document goes before the bytes it reads from.
    doc_ = std::move(other.doc_);
    streams_ = std::move(other.streams_);
    bytes_ = std::move(other.bytes_);
    owner_ = std::move(other.owner_);
    user_ = std::move(other.user_);
    return *this;
}
OpenDocument::~OpenDocument() {
    doc_.reset();
}

int OpenDocument::pageCount() const {
    return doc_ ? doc_->getNumPages() : 0;
}

std::unique_ptr<PDFDoc> OpenDocument::openAnother() const {
    std::unique_ptr<PDFDoc> doc = Load(bytes_, owner_, user_);
    if (doc && IsLocked(*doc)) doc.reset();
    return doc;
}

std::unique_ptr<poppler::document> OpenDocument::openForRendering() const {
    if (bytes_->size() > static_cast<size_t>(INT_MAX)) return nullptr;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes_->data(), static_cast<int>(bytes_->size()), owner_, user_));
    if (doc && doc->is_locked()) doc.reset();
    return doc;
}

LoadedDocument LoadedDocument::load(const std::string& path, const std::string& owner, const std::string& user,
                                    const LoadedDocument* previous) {
    LoadedDocument d;
    d.path_ = path;
    d.owner_ = owner;
    d.user_ = user;
    if (!StatFile(path, d.stamp_)) return d;  // missing, a folder, or not readable: kCannotOpen
    if (previous && previous->bytes_ && previous->path_ == path && previous->stamp_ == d.stamp_)
        d.bytes_ = previous->bytes_;
    else
        d.bytes_ = ReadWholeFile(path);
    if (!d.bytes_) return d;
    d.result_ = Open(d.bytes_, owner, user, d.doc_);
    return d;
}

bool LoadedDocument::isFor(const std::string& path, const std::string& owner, const std::string& user) const {
    FileStamp now;
    return path == path_ && owner == owner_ && user == user_ && StatFile(path, now) && now == stamp_;
}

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
