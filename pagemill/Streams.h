// Flate streams inflated by libdeflate instead of poppler's own decoder, which
// costs several times as much. Before a page is read, its content streams and
// form XObjects are inflated and put in poppler's cross-reference table in
// place of the compressed objects (restored once the page is done, so memory
// holds one page's worth); font programs and character maps, which poppler
// reads again for every page that uses them, are inflated once per document
// and shared by its threads. Internal header.
//
// Only what is certain to give poppler the same bytes is replaced: a plain
// FlateDecode stream (no predictor, no other filter) of an unencrypted
// document, whose cross-reference entry poppler would read without repairing
// the table, and whose data libdeflate inflates completely. Anything else is
// left for poppler to read as before, so the text does not change. Poppler
// hands out a replaced object whatever generation a reference asks for, so an
// object that the page's dictionaries, resources, fonts or forms also refer to
// with another generation (which poppler would find nothing for) is not
// replaced at all.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class Dict;
class Object;
class Page;
class PDFDoc;
struct Ref;

struct libdeflate_decompressor;

namespace pagemill {

// Whether streams are inflated here: on unless PAGEMILL_FAST_INFLATE is 0.
bool FastInflateEnabled();

// Whether a stream's filters include one that codes pictures only (JBIG2, DCT,
// JPX, CCITT fax). Such a stream is no page content: decoded, it is a bitmap
// that can take gigabytes and minutes, and read as operators, noise.
bool ImageOnlyFilter(Dict* streamDict);

// The streams one document inflates once for all its threads.
class SharedStreams {
public:
    using Bytes = std::shared_ptr<const std::vector<char>>;
    // The object (number, generation, file offset) as inflated bytes; an empty
    // pointer when it is not inflated here.
    using Key = std::tuple<int, int, long long>;

    // The bytes of key, inflating them with make the first time.
    template <typename Make>
    Bytes get(const Key& key, Make make) {
        {
            std::lock_guard lock(mutex_);
            auto it = streams_.find(key);
            if (it != streams_.end()) return it->second;
        }
        const std::size_t now = held();
        Bytes made = make(now < kLimit ? kLimit - now : 0);
        std::lock_guard lock(mutex_);
        auto [it, added] = streams_.emplace(key, made);
        if (added && it->second) total_ += it->second->size();
        return it->second;
    }

private:
    // Beyond this much in all, poppler reads the rest itself.
    static constexpr std::size_t kLimit = std::size_t{128} << 20;
    std::size_t held() {
        std::lock_guard lock(mutex_);
        return total_;
    }

    std::mutex mutex_;
    std::map<Key, Bytes> streams_;
    std::size_t total_ = 0;
};

// One thread's document with the streams of the page being read inflated, and
// its content streams in image-only filters replaced by empty ones (whether
// inflating is on or not), so the page keeps the text of its other streams.
class PageStreams {
public:
    // shared must outlive doc, whose table then holds streams over its bytes.
    PageStreams(PDFDoc& doc, SharedStreams& shared);
    ~PageStreams();
    PageStreams(const PageStreams&) = delete;
    PageStreams& operator=(const PageStreams&) = delete;

    // Puts the streams of the page (one-based) in place, after restoring those of the previous one.
    void prepare(int pageNumber);
    // The same for a page of this document made outside its catalog.
    void prepare(Page* page);
    // Gives the page's streams back to poppler as they were.
    void restore();

    // Streams put in place while preparing the current page (for tests).
    int replaced() const { return replaced_; }

private:
    void resources(Dict* resources, int depth, std::set<std::pair<int, int>>& forms);
    void fonts(Dict* fontDict);
    void font(Dict* font, int depth);
    void replacePageStream(const Object& ref);
    void replaceShared(const Object& ref);
    bool readable(const Ref& ref) const;
    std::shared_ptr<std::vector<char>> inflate(Object& stream, std::size_t limit);
    void note(const Object& value, int depth);
    void note(Dict* dict, int depth = 0);
    void liftMixed();
    void put(const Ref& ref, Object& original, const std::shared_ptr<const std::vector<char>>& bytes);

    PDFDoc& doc_;
    SharedStreams& shared_;
    const bool enabled_;
    libdeflate_decompressor* decompressor_ = nullptr;
    std::unique_ptr<char[]> scratch_;  // what libdeflate inflates into
    std::size_t scratchSize_ = 0;
    std::vector<Ref> pageRefs_;                 // replaced for this page only
    std::set<std::pair<int, int>> sharedDone_;  // fonts and maps looked at in this document
    std::set<int> mixed_;                       // numbers referred to with another generation
    std::vector<int> newlyMixed_;               // of those, found since the last liftMixed()
    std::set<int> refused_;                     // content in a picture's filter, emptied for this page
    int replaced_ = 0;
    std::size_t pageBytes_ = 0;  // inflated for this page
    int lookedAt_ = 0;           // fonts and XObjects of this page looked at
};

}  // namespace pagemill
