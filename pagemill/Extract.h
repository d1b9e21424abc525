// Poppler behind the engine: reading the file, opening it with passwords, and
// page text in page order, page-parallel for long documents. Internal header.
//
// Text comes from poppler's core (PDFDoc, TextOutputDev) driven as pdftotext
// drives it: over the media box, as the bytes it writes. poppler-cpp serves
// only the rendering of pages for OCR.
#pragma once

#include "pagemill/PageMill.h"
#include "pagemill/Passwords.h"
#include "pagemill/Repair.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PDFDoc;

namespace poppler {
class document;
}

namespace pagemill {

class SharedStreams;

// Sends poppler's error messages (process-wide, from any parsing thread) to our
// own function, which drops them unless PAGEMILL_DEBUG is set.
void RoutePopplerMessages();

// An unlocked document over bytes that it shares with its copies for other threads.
class OpenDocument {
public:
    OpenDocument();
    OpenDocument(Bytes bytes, std::unique_ptr<PDFDoc> doc, std::string owner, std::string user);
    OpenDocument(OpenDocument&&) noexcept;
    OpenDocument& operator=(OpenDocument&&) noexcept;
    ~OpenDocument();

    int pageCount() const;
    // Whether poppler finds the dictionary of any page from begin to end (zero-based, end excluded).
    bool readsAPageOf(int begin, int end) const;
    PDFDoc& document() const { return *doc_; }
    // The same document opened again, for another thread; nullptr when that fails.
    std::unique_ptr<PDFDoc> openAnother() const;
    // The same document through poppler-cpp, to render pages; nullptr when that fails.
    std::unique_ptr<poppler::document> openForRendering() const;
    // The streams its threads inflate once (fonts, character maps).
    SharedStreams& sharedStreams() const { return *streams_; }

private:
    Bytes bytes_;
    std::shared_ptr<SharedStreams> streams_;  // outlives the documents whose tables point into it
    std::unique_ptr<PDFDoc> doc_;
    std::string owner_, user_;  // the passwords that opened it
};

struct FileStamp {
    long long size = -1;
    std::timespec modified{};
    bool operator==(const FileStamp& o) const {
        return size == o.size && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The file's size and time of change; false when it is no readable regular file.
bool StatFile(const std::string& path, FileStamp& stamp);
// The whole file in one read pass; null when it cannot be read.
Bytes ReadWholeFile(const std::string& path);

// One PDF file read into memory and opened with the passwords given, or why not.
class LoadedDocument {
public:
    // Reuses the bytes of previous when it holds the same, unchanged file.
    static LoadedDocument load(const std::string& path, const std::string& owner, const std::string& user,
                               const LoadedDocument* previous = nullptr);

    bool isFor(const std::string& path, const std::string& owner, const std::string& user) const;
    Result result() const { return result_; }
    // Why it failed, as finely as the file and poppler tell (Reason::None: what result says).
    vbk::Reason reason() const { return reason_; }
    int pageCount() const { return result_ == kWritten ? doc_.pageCount() : 0; }
    const OpenDocument& document() const { return doc_; }

private:
    std::string path_, owner_, user_;
    FileStamp stamp_;
    Bytes bytes_;
    Result result_ = kCannotOpen;
    vbk::Reason reason_ = vbk::Reason::None;
    OpenDocument doc_;
};

struct PageRange {
    int begin = 0;  // zero-based, end excluded
    int end = 0;
};

class OcrEngines;

struct ExtractOptions {
    PageRange range;
    bool physicalLayout = false;
    unsigned threads = 0;       // 0 = vbk::PageThreadsHere()
    OcrEngines* ocr = nullptr;  // pages without text but with ink are read by these
    // Called after every page extracted, from whichever thread extracted it.
    const std::function<void()>* pageDone = nullptr;
};

// Runs on extraction threads: one page's text (ending in a form feed) to output bytes.
using PageTransform = std::function<std::string(std::string_view)>;
// Runs on the calling thread, page by page in order; false stops the extraction.
using PageSink = std::function<bool(std::string_view)>;

// False when a page could not be extracted or the sink refused.
bool ExtractPages(const OpenDocument& doc, const ExtractOptions& options, const PageTransform& transform,
                  const PageSink& sink);

}  // namespace pagemill
