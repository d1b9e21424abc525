// The PAGEMILL conversion engine: one PDF document in, one text file out.
//
// This header is all a host sees of the engine; the PDF library stays behind it,
// and so do its exceptions and its error messages. Nothing here throws.
#pragma once

#include "core/ComponentMembers.h"
#include "core/ResultCodes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pagemill {

// Result codes of a conversion: the callers' own enum, under the engine's names.
using Result = vbk::ConvertResult;
inline constexpr Result kWritten = Result::Written;
inline constexpr Result kInvalidFormat = Result::InvalidFormat;
inline constexpr Result kCannotOpen = Result::CannotOpen;
inline constexpr Result kCannotCreateOutput = Result::CannotCreateOutput;
inline constexpr Result kPasswordRequired = Result::PasswordRequired;
inline constexpr Result kUnknownError = Result::UnknownError;
inline constexpr Result kNotPdf = Result::NotPdf;

enum class LineEnd { Dos = 0, Unix = 1, Mac = 2 };
enum class Encoding { Latin1 = 0, Ascii7 = 1, Utf8 = 2 };

// A conversion's settings: the fields the control's members hold.
using Settings = vbk::ComponentSettings;

// Text from scanned pages (no text layer, something drawn): read by OCR.
// These are settings of the component rather than of a conversion, so the
// automation properties stay as they are: the loader (vbkhost, or the registry
// for an in-process component) passes the registration file to the library's
// VbkSetRegistration before its factory runs, and the library reads the
// [PageMill] section into the defaults below for the controls it makes:
//   [PageMill]
//   Ocr=1               ; 0 = scanned pages stay empty
//   OcrLanguages=eng    ; Tesseract's languages, "eng+deu"; those not installed are skipped
struct OcrSettings {
    bool enabled = true;
    std::string languages = "eng";
    // What one page may take to render and read; the words read by then are its text.
    std::chrono::milliseconds pageBudget{45'000};
    // A page is also cut short once this many words are read, as its budget
    // would cut it; 0 = no such cut. A test cuts a page at a known line with it.
    int pageWordLimit = 0;
};

// The settings that engines made from now on start with (process-wide).
void SetDefaultOcrSettings(const OcrSettings& settings);

// Where the text of pdfPath goes for the given OUTPUTFILENAME value.
std::string OutputPathFor(const std::string& pdfPath, const std::string& outputFileName, bool simpleHtml);

// One engine serves any number of documents, one at a time (it is not for use
// from two threads at once); it extracts a long document on several threads itself.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Number of pages; 0 when the file cannot be opened with these passwords
    // (or with none). Keeps the file's bytes for a following convert().
    int pageCount(const std::string& pdfPath, const std::string& ownerPassword, const std::string& userPassword);

    // Writes the text file. On kWritten, *written (when given) is the full path.
    Result convert(const std::string& pdfPath, const Settings& settings, std::string* written = nullptr);

    // Of the last convert(): why it failed, where the result code alone does not
    // tell (Reason::None otherwise), and the characters the encoding could not hold.
    vbk::Reason failure() const;
    std::uint64_t unmappedCharacters() const;

    // Extraction threads for a document with many pages; 0 = the CPUs this
    // process may use, or its share of them (VBK_PAGE_THREADS, set for a host by its run).
    void setThreadCount(unsigned threads);

    // Called after every page extracted, from whichever thread extracted it, so a
    // host can tell a long document that progresses from one that is stuck.
    void setPageProgress(std::function<void()> pageDone);

    void setOcr(const OcrSettings& settings);

    // Called when a page begins to be read by OCR (begun 1), and then every half
    // second while it is read (begun 0), from the thread that reads it or one of
    // its own: a page read takes seconds, and the host's whole-document limit
    // grows with the pages read while its no-progress limit sees the work go on.
    void setPageReading(std::function<void(int begun)> reading);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pagemill
