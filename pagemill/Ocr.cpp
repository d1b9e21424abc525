#include "pagemill/Ocr.h"

#include "pagemill/Debug.h"
#include "pagemill/OcrPicture.h"
#include "pagemill/OcrTriage.h"
#include "pagemill/OcrWords.h"
#include "pagemill/Tesseract.h"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <dlfcn.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace pagemill {
namespace {

// With no level of OpenMP's parallel regions allowed to be active, each region
// runs on the thread that enters it; that setting belongs to the thread that
// makes it, so every thread that reads makes it (the thread limit of the
// runtime is set before Tesseract loads it, see Tesseract.cpp).
void KeepTesseractOnOneThread() {
    using SetLevels = void (*)(int);
    static const SetLevels setLevels = [] {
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
char kQuietName[] = "debug_file";
// The letters the script detection tries first (see scriptIsRead).
constexpr const char* kOcrScriptLetters = "20";
char kQuietValue[] = "/dev/null";

bool InitTesseract(const TesseractFunctions& t, TessBaseAPI* api, const std::string& languages,
                   TessOcrEngineMode mode) {
    char* names[] = {kQuietName};
    char* values[] = {kQuietValue};
    return t.init(api, nullptr, languages.c_str(), mode, nullptr, 0, names, values, 1, 0) == 0;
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

// The languages the engine loaded, "eng+rus".
std::string LoadedLanguages(const TesseractFunctions& t, TessBaseAPI* api) {
    std::string loaded;
    char** names = t.loadedLanguages(api);
    for (char** n = names; n && *n; ++n) loaded += (loaded.empty() ? "" : "+") + std::string(*n);
    if (names) t.deleteTextArray(names);
    return loaded;
}

std::mutex g_availableMutex;
std::map<std::string, std::string> g_available;  // languages asked for -> loaded

// Every word Tesseract recognised, in its reading order; what it had read by
// then when the deadline cut it short (the words after it are blank).
std::vector<Word> RecognisedWords(const TesseractFunctions& t, TessBaseAPI* api) {
    std::vector<Word> words;
    TessResultIterator* it = t.iterator(api);
    if (!it) return words;
    const TessPageIterator* page = t.pageIterator(it);
    int block = 0, paragraph = 0, line = 0;
    do {
        if (t.isAtBeginningOf(page, tesseract::RIL_BLOCK)) ++block;
        if (t.isAtBeginningOf(page, tesseract::RIL_PARA)) ++paragraph;
        if (t.isAtBeginningOf(page, tesseract::RIL_TEXTLINE)) ++line;
        char* text = t.utf8Text(it, tesseract::RIL_WORD);
        if (!text) continue;
        Word w{};
        w.text = text;
        t.deleteText(text);
        if (IsBlankText(w.text)) continue;
        t.boundingBox(page, tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom);
        w.line = line;
        w.paragraph = paragraph;
        w.block = block;
        w.confidence = t.confidence(it, tesseract::RIL_WORD);
        words.push_back(std::move(w));
    } while (t.next(it, tesseract::RIL_WORD));
    t.deleteIterator(it);
    return words;
}

// The scripts Tesseract's script detection names, of the languages of its data.
const std::map<std::string, std::vector<std::string>>& KnownScripts() {
    static const std::map<std::string, std::vector<std::string>> scripts = [] {
        std::map<std::string, std::vector<std::string>> s;
        for (const char* l :
             {"afr", "aze", "bos", "bre", "cat", "ceb",     "ces", "cos", "cym", "dan", "deu", "eng",     "enm",
              "epo", "est", "eus", "fao", "fil", "fin",     "fra", "frm", "fry", "gla", "gle", "glg",     "hat",
              "hrv", "hun", "ind", "isl", "ita", "ita_old", "jav", "lat", "lav", "lit", "ltz", "mlt",     "mri",
              "msa", "nld", "nor", "oci", "pol", "por",     "que", "ron", "slk", "slv", "spa", "spa_old", "sqi",
              "sun", "swa", "swe", "tgl", "ton", "tur",     "uzb", "vie", "yor"})
            s[l] = {"Latin"};
        s["frk"] = {"Latin", "Fraktur"};
        for (const char* l :
             {"rus", "ukr", "bel", "bul", "mkd", "srp", "kaz", "kir", "tgk", "tat", "mon", "uzb_cyrl", "aze_cyrl"})
            s[l] = {"Cyrillic"};
        for (const char* l : {"ell", "grc"}) s[l] = {"Greek"};
        for (const char* l : {"ara", "fas", "urd", "pus", "uig", "snd"}) s[l] = {"Arabic"};
        for (const char* l : {"heb", "yid"}) s[l] = {"Hebrew"};
        for (const char* l : {"chi_sim", "chi_tra", "chi_sim_vert", "chi_tra_vert"}) s[l] = {"Han"};
        for (const char* l : {"jpn", "jpn_vert"}) s[l] = {"Japanese", "Han", "Katakana", "Hiragana"};
        s["kor"] = s["kor_vert"] = {"Korean", "Hangul", "Han"};
        for (const char* l : {"hin", "mar", "nep", "san"}) s[l] = {"Devanagari"};
        s["tha"] = {"Thai"};
        s["hye"] = {"Armenian"};
        s["kat"] = s["kat_old"] = {"Georgian"};
        return s;
    }();
    return scripts;
}

}  // namespace

double OcrResolutionFor(double widthPoints, double heightPoints, double wanted) {
    if (!(widthPoints > 0) || !(heightPoints > 0)) return 0;
    const double w = widthPoints / 72.0, h = heightPoints / 72.0;  // inches
    double dpi = wanted;
    dpi = std::min(dpi, std::sqrt(kOcrMaximumPixels / (w * h)));
    dpi = std::min(dpi, kOcrMaximumSide / std::max(w, h));
    return dpi >= kOcrMinimumDpi ? std::floor(dpi) : 0;
}

std::string ScriptOf(const std::string& language) {
    const auto found = KnownScripts().find(language);
    return found == KnownScripts().end() ? std::string() : found->second.front();
}

std::string AvailableOcrLanguages(const std::string& requested) {
    {
        std::lock_guard lock(g_availableMutex);
        const auto found = g_available.find(requested);
        if (found != g_available.end()) return found->second;
    }
    return OcrReader(requested).languages();
}

struct OcrReader::Impl {
    const TesseractFunctions* t = Tesseract();
    TessBaseAPI* api = nullptr;
    TessBaseAPI* osd = nullptr;  // made for the first page whose script is asked
    bool osdTried = false;
    bool ready = false;
    std::string languages;          // loaded
    std::set<std::string> scripts;  // the ones they are written in
    bool anyScript = false;         // one of them is of a script not known here
    int wordLimit = 0;

    ~Impl() {
        if (api) t->destroy(api);
        if (osd) t->destroy(osd);
    }
    void learnScripts();
    std::string readPixels(const unsigned char* pixels, int width, int height, int bytesPerRow, double dpi,
                           bool physicalLayout, std::chrono::steady_clock::time_point deadline, const PageLook& look,
                           int pageNumber);
    bool scriptIsRead(const unsigned char* pixels, int width, int height, int bytesPerRow, int dpi,
                      const PageLook& look, int pageNumber);
};

void OcrReader::Impl::learnScripts() {
    for (const std::string& language : SplitLanguages(languages)) {
        const auto found = KnownScripts().find(language);
        if (found == KnownScripts().end())
            anyScript = true;
        else
            scripts.insert(found->second.begin(), found->second.end());
    }
}

// Whether the page is written in a script of the languages loaded, by
// Tesseract's script detection; a page it is not sure of is read.
bool OcrReader::Impl::scriptIsRead(const unsigned char* pixels, int width, int height, int bytesPerRow, int dpi,
                                   const PageLook& look, int pageNumber) {
    if (anyScript) return true;
    if (!osdTried) {
        osdTried = true;
        osd = t->create();
        if (!InitTesseract(*t, osd, "osd", tesseract::OEM_TESSERACT_ONLY)) {
            Debug(
                "OCR: no script detection (Tesseract's osd data is not installed): pages are read in %s whatever "
                "their script",
                languages.c_str());
            t->destroy(osd);
            osd = nullptr;
        } else {
            t->setPageSegMode(osd, tesseract::PSM_OSD_ONLY);
            // Each letter tried costs four classifications (one per orientation):
            // from 20, not 50, to 100 at most tell the script as surely here, for less.
            t->setVariable(osd, "min_characters_to_try", kOcrScriptLetters);
        }
    }
    if (!osd) return true;
    // A band of the rows the look found is enough to tell the script, at a
    // fraction of what the whole page takes.
    const int top = std::clamp(static_cast<int>(look.rowsTop * height), 0, height - 1);
    const int band = std::min(height - top, std::max(static_cast<int>(kOcrScriptBand * dpi), 1));
    // The script detection mistakes small Latin print for Cyrillic: a coarse scan's band is enlarged for it.
    GreyImage enlarged;
    if (dpi < kOcrScriptDpi) {
        enlarged = Enlarged(pixels + static_cast<std::ptrdiff_t>(top) * bytesPerRow, width, band, bytesPerRow, dpi,
                            kOcrScriptDpi);
        t->setImage(osd, enlarged.pixels.data(), enlarged.width, enlarged.height, 1, enlarged.width);
        t->setSourceResolution(osd, static_cast<int>(enlarged.dpi));
    } else {
        t->setImage(osd, pixels, width, height, 1, bytesPerRow);
        t->setSourceResolution(osd, dpi);
        t->setRectangle(osd, 0, top, width, band);
    }
    int degrees = 0;
    float orientationConfidence = 0, confidence = 0;
    const char* name = nullptr;
    const bool found = t->detectOrientationScript(osd, &degrees, &orientationConfidence, &name, &confidence);
    const std::string script = found && name ? name : "";
    t->clear(osd);
    if (script.empty() || script == "Common" || scripts.count(script) != 0 || confidence < kOcrScriptConfidence) {
        Debug("page %d: script %s (confidence %.1f), read in %s", pageNumber,
              script.empty() ? "not told" : script.c_str(), confidence, languages.c_str());
        return true;
    }
    Debug(
        "page %d: written in %s (confidence %.1f), the script of none of %s: no text kept (name a language of it "
        "in OcrLanguages)",
        pageNumber, script.c_str(), confidence, languages.c_str());
    return false;
}

OcrReader::OcrReader(const std::string& requested) : impl_(std::make_unique<Impl>()) {
    std::string names;
    for (const std::string& language : SplitLanguages(requested)) names += (names.empty() ? "" : "+") + language;
    if (!impl_->t || names.empty()) return;
    KeepTesseractOnOneThread();
    impl_->api = impl_->t->create();
    // Languages whose data is missing are skipped by Tesseract itself.
    if (impl_->api && InitTesseract(*impl_->t, impl_->api, names, tesseract::OEM_DEFAULT))
        impl_->languages = LoadedLanguages(*impl_->t, impl_->api);
    impl_->ready = !impl_->languages.empty();
    {
        std::lock_guard lock(g_availableMutex);
        if (g_available.emplace(requested, impl_->languages).second)
            Debug("OCR: languages asked \"%s\", installed and loaded \"%s\"", requested.c_str(),
                  impl_->languages.c_str());
    }
    if (!impl_->ready) return;
    impl_->learnScripts();
    // Scans are dark on light: reading each doubtful line a second time, inverted,
    // costs time and finds nothing on them.
    impl_->t->setVariable(impl_->api, "tessedit_do_invert", "0");
}

OcrReader::~OcrReader() = default;

void OcrReader::setWordLimit(int words) {
    impl_->wordLimit = words;
}

bool OcrReader::ready() const {
    return impl_->ready;
}

const std::string& OcrReader::languages() const {
    return impl_->languages;
}

std::string OcrReader::read(const poppler::page& page, bool physicalLayout, std::chrono::milliseconds budget,
                            const PageLook& look, int pageNumber, const RenderedLook* rendered) {
    if (!impl_->ready) return {};
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    double dpi = OcrResolutionFor(box.width(), box.height(), ReadingDpiFor(look));
    if (dpi <= 0) {
        Debug("page %d: too large to read", pageNumber);
        return {};
    }
    // A render somewhat finer than wanted reads as well, and costs less than another.
    const bool reuse = rendered && rendered->dpi >= 0.85 * dpi && rendered->dpi <= 1.35 * dpi;
    poppler::image image;
    if (reuse) {
        image = rendered->image;
        dpi = rendered->dpi;
    } else {
        image = RenderForReading(page, dpi);
    }
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return {};
    return impl_->readPixels(reinterpret_cast<const unsigned char*>(image.const_data()), image.width(), image.height(),
                             image.bytes_per_row(), dpi, physicalLayout, deadline, look, pageNumber);
}

std::string OcrReader::read(const GreyImage& picture, bool physicalLayout, std::chrono::milliseconds budget,
                            const PageLook& look, int pageNumber) {
    if (!impl_->ready || picture.width <= 0 || picture.height <= 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const double dpi = ReadingDpiFor(look);
    // Letters too small to read at the picture's own resolution are enlarged to the one wanted.
    if (look.markPoints * picture.dpi / 72 < kOcrLeastMarkPixels && dpi > picture.dpi) {
        const double most = OcrResolutionFor(picture.width * 72 / picture.dpi, picture.height * 72 / picture.dpi, dpi);
        const GreyImage enlarged =
            Enlarged(picture.pixels.data(), picture.width, picture.height, picture.width, picture.dpi, most);
        if (enlarged.width > 0)
            return impl_->readPixels(enlarged.pixels.data(), enlarged.width, enlarged.height, enlarged.width,
                                     enlarged.dpi, physicalLayout, deadline, look, pageNumber);
    }
    // Coarser than wanted reads as well where the letters are large enough (and costs
    // less than an enlarged copy); somewhat finer reads as well, and sharper than a reduction.
    if (dpi >= 0.85 * picture.dpi)
        return impl_->readPixels(picture.pixels.data(), picture.width, picture.height, picture.width, picture.dpi,
                                 physicalLayout, deadline, look, pageNumber);
    const GreyImage reduced = Reduced(picture, dpi);
    return impl_->readPixels(reduced.pixels.data(), reduced.width, reduced.height, reduced.width, reduced.dpi,
                             physicalLayout, deadline, look, pageNumber);
}

std::string OcrReader::Impl::readPixels(const unsigned char* pixels, int width, int height, int bytesPerRow, double dpi,
                                        bool physicalLayout, std::chrono::steady_clock::time_point deadline,
                                        const PageLook& look, int pageNumber) {
    KeepTesseractOnOneThread();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};

    TessBaseAPI* const tess = api;
    // Only the part with ink is handed over, as an image of its own: with a
    // rectangle on the page Tesseract reads its lines from the wrong rows where
    // the rectangle is as wide as the page.
    const PixelArea area = InkedArea(look, width, height, dpi);
    t->setImage(tess, pixels + static_cast<std::ptrdiff_t>(area.top) * bytesPerRow + area.left, area.width, area.height,
                1, bytesPerRow);
    t->setSourceResolution(tess, static_cast<int>(dpi));
    // A page of print in one column is one block of lines: looking for columns,
    // rules and pictures in it costs a tenth of its reading and finds nothing.
    const bool oneBlock = look.oneColumn();
    t->setPageSegMode(tess, oneBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    // A page that takes longer than its budget is cut short: the words read by
    // then are kept (Recognize reports the cut as a failure).
    ETEXT_DESC* monitor = t->createMonitor();
    t->setDeadline(monitor, static_cast<int>(std::min<long long>(left.count(), INT32_MAX)));
    // Tesseract asks before each word it recognises (with the page's count of
    // words, not the ones done): the asks are counted.
    struct WordCut {
        int limit;
        int asked = 0;
    } wordCut{wordLimit};
    if (wordCut.limit > 0) {
        t->setCancelThis(monitor, &wordCut);
        t->setCancelFunc(monitor, [](void* cut, int) {
            auto* c = static_cast<WordCut*>(cut);
            return ++c->asked > c->limit;
        });
    }
    t->recognize(tess, monitor);
    t->deleteMonitor(monitor);
    std::vector<Word> all = RecognisedWords(*t, tess);
    t->clear(tess);
    for (Word& w : all) {
        w.left += area.left;
        w.right += area.left;
        w.top += area.top;
        w.bottom += area.top;
    }
    // Print in a script of the languages reads with confidence; in another
    // it comes out as nonsense of middling confidence, which the script
    // detection tells apart (the detection costs a tenth of a page read).
    double confidence = 0;
    for (const Word& w : all) confidence += w.confidence / static_cast<double>(all.size());
    if (confidence >= kOcrSureOfScript)
        Debug("page %d: read in %s with a mean confidence of %.0f: written in their script", pageNumber,
              languages.c_str(), confidence);
    else if (!scriptIsRead(pixels, width, height, bytesPerRow, static_cast<int>(dpi), look, pageNumber))
        return {};
    const std::vector<Word> words = KeepConfidentWords(all);
    Debug("page %d: read at %.0f dpi in %s (%s, %dx%d of %dx%d pixels), %zu of %zu words confident enough to keep",
          pageNumber, dpi, languages.c_str(), oneBlock ? "one block" : "columns sought", area.width, area.height, width,
          height, words.size(), all.size());
    return physicalLayout ? LaidOut(words) : ReadingOrder(words);
}

OcrEngines::OcrEngines(OcrSettings settings) : settings_(std::move(settings)) {
    tellSettings();
}

void OcrEngines::tellSettings() const {
    if (settings_.enabled)
        Debug("OCR on: pages without text that show writing are read in \"%s\"", settings_.languages.c_str());
    else
        Debug("OCR off: pages without text stay empty");
}

void OcrEngines::configure(const OcrSettings& settings) {
    const bool same = settings.enabled == settings_.enabled && settings.languages == settings_.languages;
    settings_ = settings;
    if (same) return;
    readers_.clear();
    tellSettings();
}

void OcrEngines::prepare(unsigned threads) {
    if (readers_.size() < threads) readers_.resize(threads);
    if (lastShowedWriting_.size() < threads) lastShowedWriting_.resize(threads, 0);
}

OcrReader* OcrEngines::forThread(unsigned index) {
    if (!settings_.enabled || index >= readers_.size()) return nullptr;
    std::unique_ptr<OcrReader>& reader = readers_[index];
    if (!reader) {
        reader = std::make_unique<OcrReader>(settings_.languages);
        reader->setWordLimit(settings_.pageWordLimit);
    }
    return reader->ready() ? reader.get() : nullptr;
}

}  // namespace pagemill
