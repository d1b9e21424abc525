#include "pagemill/Ocr.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace pagemill {
namespace {

// Tesseract parallelises inside a page with OpenMP, whose thread limit is read
// from the environment when libgomp loads, before any code of ours runs. With
// no level of parallel regions allowed to be active, each region runs on the
// thread that enters it; that setting belongs to the thread that makes it, so
// every thread that reads makes it. OMP_THREAD_LIMIT is set for a runtime loaded later.
void KeepTesseractOnOneThread() {
    using SetLevels = void (*)(int);
    static const SetLevels setLevels = [] {
        ::setenv("OMP_THREAD_LIMIT", "1", 0);
        SetLevels set = nullptr;
        if (void* gomp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD)) {
            set = reinterpret_cast<SetLevels>(::dlsym(gomp, "omp_set_max_active_levels"));
            ::dlclose(gomp);  // still loaded: Tesseract needs it
        }
        return set;
    }();
    thread_local bool done = false;
    if (setLevels && !done) setLevels(0);
    done = true;
}

// Tesseract's complaints about missing data go nowhere; a missing language is
// an expected case here, and the host's error output is not for it.
const std::vector<std::string> kQuietNames{"debug_file"};
const std::vector<std::string> kQuietValues{"/dev/null"};

bool InitTesseract(tesseract::TessBaseAPI& api, const std::string& languages) {
    return api.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &kQuietNames, &kQuietValues,
                    false) == 0;
}

std::vector<std::string> SplitLanguages(const std::string& list) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(list);
    while (std::getline(in, part, '+')) {
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t") + 1);
        // Language names are file names in Tesseract's data folder: no paths.
        if (!part.empty() && part.find('/') == std::string::npos && part.find("..") == std::string::npos &&
            std::find(out.begin(), out.end(), part) == out.end())
            out.push_back(part);
    }
    return out;
}

std::size_t CodePoints(const std::string& utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Word {
    int left, top, right, bottom;
    std::string text;
    int line = 0;  // Tesseract's text line
    int paragraph = 0;
    int block = 0;
    float confidence = 0;
};

struct Line {
    int top, bottom;
    std::vector<Word> words;
    int center() const { return (top + bottom) / 2; }
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Words on a character grid: lines at the same height (columns side by side)
// share a row, a word starts at the column its left edge falls on, and a gap
// clearly wider than the usual line spacing is one blank line, never more.
std::string LayOut(std::vector<Line> lines) {
    std::vector<double> charWidths, heights;
    int left = INT32_MAX;
    for (const Line& line : lines) {
        heights.push_back(line.bottom - line.top);
        for (const Word& w : line.words) {
            left = std::min(left, w.left);
            const std::size_t n = CodePoints(w.text);
            if (n >= 2) charWidths.push_back(static_cast<double>(w.right - w.left) / static_cast<double>(n));
        }
    }
    if (lines.empty()) return {};
    const double charWidth = std::max(1.0, Median(charWidths));
    const double lineHeight = std::max(1.0, Median(heights));

    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.center() < b.center(); });
    std::vector<Line> rows;
    for (Line& line : lines) {
        if (!rows.empty() && line.center() - rows.back().center() < lineHeight / 2) {
            Line& row = rows.back();
            row.top = std::min(row.top, line.top);
            row.bottom = std::max(row.bottom, line.bottom);
            row.words.insert(row.words.end(), line.words.begin(), line.words.end());
        } else {
            rows.push_back(std::move(line));
        }
    }

    // The page's usual line spacing; only a clearly wider gap (a paragraph) is a blank line.
    std::vector<double> pitches;
    for (std::size_t i = 1; i < rows.size(); ++i) pitches.push_back(rows[i].center() - rows[i - 1].center());
    const double pitch = Median(pitches);

    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Line& row = rows[i];
        if (i > 0 && row.center() - rows[i - 1].center() > 1.7 * pitch) out += '\n';
        std::sort(row.words.begin(), row.words.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
        std::size_t column = 0;
        std::string text;
        const Word* previous = nullptr;
        for (const Word& w : row.words) {
            const auto wanted = static_cast<std::size_t>(std::lround((w.left - left) / charWidth));
            // Proportional letters drift off the grid: within a line of text, a
            // word gap is one blank; only a wide gap (a column) is measured.
            const bool sameLine = previous && previous->line == w.line && w.left - previous->right < 3 * charWidth;
            previous = &w;
            const std::size_t at = !text.empty() && sameLine ? column + 1
                                   : text.empty()            ? wanted
                                                             : std::max(wanted, column + 1);
            text.append(at - column, ' ');
            text += w.text;
            column = at + CodePoints(w.text);
        }
        out += text;
        out += '\n';
    }
    return out;
}

// Tesseract's reading order: words of a line apart by a blank, paragraphs
// apart by a blank line, none at the end.
std::string ReadingOrder(const std::vector<Word>& words) {
    std::string out;
    const Word* previous = nullptr;
    for (const Word& w : words) {
        if (previous) out += previous->line != w.line ? previous->paragraph != w.paragraph ? "\n\n" : "\n" : " ";
        out += w.text;
        previous = &w;
    }
    if (!out.empty()) out += '\n';
    return out;
}

// Every word Tesseract recognised, in its reading order; what it had read by
// then when the deadline cut it short (the words after it are blank).
std::vector<Word> RecognisedWords(tesseract::TessBaseAPI& api) {
    std::vector<Word> words;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return words;
    int block = 0, paragraph = 0, line = 0;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) ++block;
        if (it->IsAtBeginningOf(tesseract::RIL_PARA)) ++paragraph;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) ++line;
        if (it->Empty(tesseract::RIL_WORD)) continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!text || IsBlankText(text.get())) continue;
        Word w{};
        it->BoundingBox(tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom);
        w.text = text.get();
        w.line = line;
        w.paragraph = paragraph;
        w.block = block;
        w.confidence = it->Confidence(tesseract::RIL_WORD);
        words.push_back(std::move(w));
    } while (it->Next(tesseract::RIL_WORD));
    return words;
}

std::vector<Line> Lines(const std::vector<Word>& words) {
    std::vector<Line> lines;
    for (const Word& w : words) {
        if (lines.empty() || lines.back().words.back().line != w.line) lines.push_back({w.top, w.bottom, {}});
        Line& line = lines.back();
        line.top = std::min(line.top, w.top);
        line.bottom = std::max(line.bottom, w.bottom);
        line.words.push_back(w);
    }
    return lines;
}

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

double OcrResolutionFor(double widthPoints, double heightPoints) {
    if (!(widthPoints > 0) || !(heightPoints > 0)) return 0;
    const double w = widthPoints / 72.0, h = heightPoints / 72.0;  // inches
    double dpi = kOcrDpi;
    dpi = std::min(dpi, std::sqrt(kOcrMaximumPixels / (w * h)));
    dpi = std::min(dpi, kOcrMaximumSide / std::max(w, h));
    return dpi >= kOcrMinimumDpi ? std::floor(dpi) : 0;
}

std::string AvailableOcrLanguages(const std::string& requested) {
    static std::mutex mutex;
    static std::map<std::string, std::string> known;
    std::lock_guard lock(mutex);
    const auto found = known.find(requested);
    if (found != known.end()) return found->second;
    KeepTesseractOnOneThread();
    std::string available;
    for (const std::string& language : SplitLanguages(requested)) {
        tesseract::TessBaseAPI probe;
        if (!InitTesseract(probe, language)) continue;
        if (!available.empty()) available += '+';
        available += language;
    }
    known.emplace(requested, available);
    return available;
}

struct OcrReader::Impl {
    tesseract::TessBaseAPI api;
    bool ready = false;
};

OcrReader::OcrReader(const std::string& languages) : impl_(std::make_unique<Impl>()) {
    KeepTesseractOnOneThread();
    impl_->ready = !languages.empty() && InitTesseract(impl_->api, languages);
    // The whole page, columns and all; the library's default is one block.
    if (impl_->ready) impl_->api.SetPageSegMode(tesseract::PSM_AUTO);
    // Scans are dark on light: reading each doubtful line a second time, inverted,
    // costs time and finds nothing on them.
    if (impl_->ready) impl_->api.SetVariable("tessedit_do_invert", "0");
}

OcrReader::~OcrReader() = default;

bool OcrReader::ready() const {
    return impl_->ready;
}

namespace {

std::vector<Word> KeepConfidentWords(std::vector<Word> words) {
    std::map<int, std::pair<double, int>> blocks;  // sum of confidences, words
    for (const Word& w : words) {
        auto& [sum, count] = blocks[w.block];
        sum += w.confidence;
        ++count;
    }
    std::erase_if(words, [&](const Word& w) {
        const auto& [sum, count] = blocks[w.block];
        return sum / count < kOcrMinimumBlockConfidence || w.confidence < kOcrMinimumWordConfidence;
    });
    return words;
}

}  // namespace

std::string OcrReader::read(const poppler::page& page, bool physicalLayout, std::chrono::milliseconds budget) {
    if (!impl_->ready) return {};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    KeepTesseractOnOneThread();
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double dpi = OcrResolutionFor(box.width(), box.height());
    if (dpi <= 0) return {};
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + budget - Clock::now());
    if (left.count() <= 0) return {};

    tesseract::TessBaseAPI& api = impl_->api;
    api.SetImage(reinterpret_cast<const unsigned char*>(image.const_data()), image.width(), image.height(), 1,
                 image.bytes_per_row());
    api.SetSourceResolution(static_cast<int>(dpi));
    // A page that takes longer than its budget is cut short: the words read by
    // then are kept (Recognize reports the cut as a failure).
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(static_cast<int>(std::min<long long>(left.count(), INT32_MAX)));
    api.Recognize(&monitor);
    std::vector<Word> words = KeepConfidentWords(RecognisedWords(api));
    api.Clear();
    return physicalLayout ? LayOut(Lines(words)) : ReadingOrder(words);
}

void OcrEngines::configure(const OcrSettings& settings) {
    const bool same = settings.enabled == settings_.enabled && settings.languages == settings_.languages;
    settings_ = settings;
    if (!same) readers_.clear();
}

void OcrEngines::prepare(unsigned threads) {
    if (readers_.size() < threads) readers_.resize(threads);
}

OcrReader* OcrEngines::forThread(unsigned index) {
    if (!settings_.enabled || index >= readers_.size()) return nullptr;
    std::unique_ptr<OcrReader>& reader = readers_[index];
    if (!reader) {
        const std::string languages = AvailableOcrLanguages(settings_.languages);
        if (languages.empty()) return nullptr;
        reader = std::make_unique<OcrReader>(languages);
    }
    return reader->ready() ? reader.get() : nullptr;
}

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

bool HasInk(const poppler::page& page) {
    constexpr double kLookDpi = 24;  // a letter page is 204 x 264 pixels
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    if (!(box.width() > 0) || !(box.height() > 0) || box.width() * box.height() > 1e8) return false;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing);
    const poppler::image image = renderer.render_page(&page, kLookDpi, kLookDpi);
    if (!image.is_valid()) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(image.const_data());
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row();
        if (std::any_of(row, row + image.width(), [](unsigned char v) { return v < 200; })) return true;
    }
    return false;
}

std::string TextOrOcr(std::string text, const poppler::page& page, OcrEngines* engines, unsigned thread,
                      bool physicalLayout) {
    if (!engines || !engines->enabled() || !IsBlankText(text) || !HasInk(page)) return text;
    // The thread's first page loads Tesseract's language data too, which takes
    // seconds on a busy machine. Tesseract's page layout does not look at the
    // deadline: the ticks go on a while past the budget, and a page still busy
    // after that is stuck.
    if (engines->reading()) engines->reading()(1);
    const ReadingTicker ticker(engines->reading(),
                               std::chrono::steady_clock::now() + 2 * engines->pageBudget() + kOcrTickInterval);
    OcrReader* ocr = engines->forThread(thread);
    if (!ocr) return text;
    std::string read = ocr->read(page, physicalLayout, engines->pageBudget());
    if (IsBlankText(read)) return text;
    return read + '\f';
}

bool LooksScanned(poppler::document& doc, int index) {
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return false;
    const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
    return IsBlankText(std::string_view(utf8.data(), utf8.size())) && HasInk(*page);
}

}  // namespace pagemill
