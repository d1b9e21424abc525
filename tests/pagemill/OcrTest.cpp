// Scanned pages: image-only PDFs drawn by the test (ImageMagick renders known
// words into a grey picture, wrapped here into a PDF), read back by OCR.
#include "core/ConversionCall.h"
#include "core/Registry.h"
#include "pagemill/Control.h"
#include "pagemill/Ocr.h"
#include "pagemill/PageMill.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

using namespace pagemill;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

struct Grey {
    int width = 0, height = 0;
    std::string pixels;  // one byte a pixel, rows top down
};

struct Label {
    int x, y;  // baseline start, in pixels
    std::string text;
};

// ImageMagick draws the labels in black on white at 200 dpi.
Grey Draw(const TempDir& dir, int width, int height, const std::vector<Label>& labels, int pointSize = 11) {
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                          " -density 200 xc:white -font DejaVu-Sans -fill black -pointsize " +
                          std::to_string(pointSize);
    for (const Label& l : labels)
        command += " -annotate +" + std::to_string(l.x) + "+" + std::to_string(l.y) + " '" + l.text + "'";
    const std::string out = dir.path() + "page.pgm";
    command += " -depth 8 pgm:" + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string pgm = ReadFile(out);
    Grey g;
    std::istringstream in(pgm);
    std::string magic;
    int max = 0;
    in >> magic >> g.width >> g.height >> max;
    in.get();
    g.pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(g.pixels.size(), static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    return g;
}

struct ScanPage {
    Grey image;
    double widthPoints = 0, heightPoints = 0;  // the page; the image fills it
    std::string textLayer;                     // a line of real text too, when not empty
};

// A PDF of pages that each draw one grey image over the whole page.
std::string ImagePdf(const std::vector<ScanPage>& pages) {
    std::vector<std::string> objects;  // object n+1 at index n
    const auto add = [&](std::string body) {
        objects.push_back(std::move(body));
        return static_cast<int>(objects.size());
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("");  // the page tree, once its kids are known
    const int font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (const ScanPage& p : pages) {
        const int image =
            add("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.image.width) + " /Height " +
                std::to_string(p.image.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                std::to_string(p.image.pixels.size()) + " >>\nstream\n" + p.image.pixels + "\nendstream");
        std::ostringstream content;
        content << "q " << p.widthPoints << " 0 0 " << p.heightPoints << " 0 0 cm /Im0 Do Q\n";
        if (!p.textLayer.empty())
            content << "BT /F1 12 Tf 36 " << p.heightPoints - 30 << " Td (" << p.textLayer << ") Tj ET\n";
        const int stream =
            add("<< /Length " + std::to_string(content.str().size()) + " >>\nstream\n" + content.str() + "endstream");
        std::ostringstream page;
        page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << p.widthPoints << " " << p.heightPoints
             << "] /Resources << /XObject << /Im0 " << image << " 0 R >> /Font << /F1 " << font
             << " 0 R >> >> /Contents " << stream << " 0 R >>";
        kids += std::to_string(add(page.str())) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A scanned page at 200 dpi: pixels / 200 * 72 points.
ScanPage Scan(Grey image, std::string textLayer = {}) {
    ScanPage p;
    p.widthPoints = image.width * 72.0 / 200;
    p.heightPoints = image.height * 72.0 / 200;
    p.image = std::move(image);
    p.textLayer = std::move(textLayer);
    return p;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The share of expected's words found in text.
double Recall(const std::string& expected, const std::string& text) {
    const std::vector<std::string> want = Words(expected), got = Words(text);
    const std::multiset<std::string> have(got.begin(), got.end());
    std::multiset<std::string> left = have;
    int found = 0;
    for (const std::string& w : want) {
        auto it = left.find(w);
        if (it != left.end()) {
            ++found;
            left.erase(it);
        }
    }
    return want.empty() ? 1.0 : static_cast<double>(found) / static_cast<double>(want.size());
}

Settings Utf8Lf(bool layout = false) {
    Settings s;
    s.lineEnd = 1;
    s.encoding = 2;
    s.keepOriginalLayout = layout;
    return s;
}

class Ocr : public ::testing::Test {
protected:
    std::string write(const std::vector<ScanPage>& pages) {
        const std::string path = dir_.path() + "scan" + std::to_string(++n_) + ".pdf";
        WriteFile(path, ImagePdf(pages));
        return path;
    }
    std::string convert(const std::string& pdf, const Settings& s, const OcrSettings& ocr = {}, unsigned threads = 0) {
        Engine engine;
        engine.setOcr(ocr);
        engine.setThreadCount(threads);
        engine.setPageProgress(pageDone_);
        Settings out = s;
        out.outputFileName = dir_.path() + "out" + std::to_string(++n_) + ".txt";
        EXPECT_EQ(engine.convert(pdf, out), kWritten);
        return ReadFile(out.outputFileName);
    }
    TempDir dir_;
    int n_ = 0;
    std::function<void()> pageDone_;
};

const std::vector<std::string> kProse{
    "Printing the manual takes a while because",
    "every chapter has its own figures and tables",
    "so the printer waits for the whole document",
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

Grey ProsePage(const TempDir& dir) {
    std::vector<Label> labels;
    for (std::size_t i = 0; i < kProse.size(); ++i) labels.push_back({100, 150 + 70 * static_cast<int>(i), kProse[i]});
    return Draw(dir, 1400, 450, labels);
}

TEST_F(Ocr, AScannedPageComesBackAsTextInReadingOrder) {
    const std::string pdf = write({Scan(ProsePage(dir_))});
    const std::string text = convert(pdf, Utf8Lf());
    EXPECT_GE(Recall(Joined(kProse), text), 0.9) << text;
    // The lines keep their order, and the page ends like any other.
    const std::size_t first = text.find("Printing"), last = text.find("printer");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_LT(first, last);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\f');
}

TEST_F(Ocr, LayoutModeKeepsTwoColumnsSideBySide) {
    const std::vector<std::string> left{"alpha bravo charlie", "delta echo foxtrot", "golf hotel india"};
    const std::vector<std::string> right{"kilo lima mike", "november oscar papa", "quebec romeo sierra"};
    std::vector<Label> labels;
    for (int i = 0; i < 3; ++i) {
        labels.push_back({100, 150 + 70 * i, left[static_cast<std::size_t>(i)]});
        labels.push_back({900, 150 + 70 * i, right[static_cast<std::size_t>(i)]});
    }
    labels.push_back({100, 150 + 70 * 2 + 280, "whiskey xray zulu"});  // a paragraph further down
    const std::string pdf = write({Scan(Draw(dir_, 1600, 700, labels))});
    const std::string text = convert(pdf, Utf8Lf(true));
    EXPECT_GE(Recall(Joined(left) + Joined(right), text), 0.9) << text;
    // Each row holds its left and its right words, the right ones far to the right.
    std::istringstream lines(text);
    std::string line;
    int rows = 0;
    std::vector<std::size_t> rightColumns;
    while (std::getline(lines, line)) {
        const std::size_t a = line.find("alpha") != std::string::npos   ? line.find("alpha")
                              : line.find("delta") != std::string::npos ? line.find("delta")
                                                                        : line.find("golf");
        const std::size_t b = line.find("kilo") != std::string::npos       ? line.find("kilo")
                              : line.find("november") != std::string::npos ? line.find("november")
                                                                           : line.find("quebec");
        if (a == std::string::npos || b == std::string::npos) continue;
        ++rows;
        EXPECT_GT(b, a + 25) << line;
        rightColumns.push_back(b);
    }
    EXPECT_EQ(rows, 3) << text;
    // The right column starts at one column on every row (within a character).
    if (!rightColumns.empty()) {
        const auto [lo, hi] = std::minmax_element(rightColumns.begin(), rightColumns.end());
        EXPECT_LE(*hi - *lo, 1u) << text;
    }
    // Rows that follow one another on the page follow one another in the text; the
    // wide gap before the last paragraph is one blank line.
    const std::size_t blank = text.find("\n\n");
    EXPECT_EQ(text.find("\n\n", blank + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << text;
    EXPECT_LT(text.find("sierra"), blank) << text;
    EXPECT_GT(text.find("whiskey"), blank) << text;
}

TEST_F(Ocr, APageWithATextLayerIsLeftAlone) {
    const std::string pdf = write({Scan(ProsePage(dir_), "Layer words only")});
    const std::string on = convert(pdf, Utf8Lf());
    const std::string off = convert(pdf, Utf8Lf(), OcrSettings{false, "eng"});
    EXPECT_EQ(on, off);
    EXPECT_NE(on.find("Layer words only"), std::string::npos) << on;
    EXPECT_EQ(on.find("manual"), std::string::npos) << on;
}

// Without OCR, or without any language to read with, a scanned page is the empty page it always was.
TEST_F(Ocr, OffOrWithoutLanguageDataTheScannedPageStaysEmpty) {
    const std::string pdf = write({Scan(ProsePage(dir_)), Scan(ProsePage(dir_))});
    const struct {
        const char* name;
        OcrSettings ocr;
    } cases[] = {{"off", {false, "eng"}},
                 {"unknown language", {true, "xyz"}},
                 {"no language", {true, ""}},
                 {"a path is no language", {true, "../eng"}}};
    for (const auto& c : cases) {
        for (bool layout : {false, true}) {
            EXPECT_EQ(convert(pdf, Utf8Lf(layout), c.ocr), "\f\f") << c.name << " layout " << layout;
        }
    }
    // A missing language among installed ones is skipped.
    EXPECT_GE(Recall(Joined(kProse), convert(pdf, Utf8Lf(), {true, "xyz+eng"})), 0.9);
    EXPECT_EQ(AvailableOcrLanguages("xyz+eng+eng"), "eng");
}

TEST_F(Ocr, ABlankPageIsNotRead) {
    const std::string pdf = write({Scan(Draw(dir_, 400, 300, {}))});
    EXPECT_EQ(convert(pdf, Utf8Lf()), "\f");
}

// Several scanned pages go to several threads, each with its engine; they come
// out in page order, and each page read is reported.
TEST_F(Ocr, ScannedPagesAreReadInParallelAndComeOutInOrder) {
    const std::vector<std::string> names{"first", "second", "third", "fourth", "fifth"};
    std::vector<ScanPage> pages;
    for (const std::string& name : names) pages.push_back(Scan(Draw(dir_, 800, 200, {{80, 120, "page " + name}})));
    const std::string pdf = write(pages);
    std::atomic<int> pagesReported{0};
    pageDone_ = [&] { ++pagesReported; };
    const std::string text = convert(pdf, Utf8Lf(), {}, 2);
    EXPECT_GE(pagesReported.load(), 5);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 5) << text;
    std::size_t at = 0;
    for (const std::string& name : names) {
        const std::size_t found = text.find(name, at);
        EXPECT_NE(found, std::string::npos) << name << " in " << text;
        if (found != std::string::npos) at = found;
    }
}

// A page of absurd size is read at a lower resolution, or not at all, never at 300 dpi.
TEST(OcrResolution, HugePagesAreScaledOrRefused) {
    const struct {
        double width, height, dpi;
    } cases[] = {
        {612, 792, 300},    // letter
        {2384, 3370, 160},  // A0: 40 million pixels at most
        {14400, 14400, 0},  // 200 inches square: below the smallest resolution worth reading
        {14400, 36, 150},   // a strip: the longest side is capped
        {0, 792, 0},        // no page
        {-612, 792, 0},
    };
    for (const auto& c : cases) {
        const double dpi = OcrResolutionFor(c.width, c.height);
        if (c.dpi == 0) {
            EXPECT_EQ(dpi, 0) << c.width << "x" << c.height;
            continue;
        }
        EXPECT_NEAR(dpi, c.dpi, 1) << c.width << "x" << c.height;
        const double pixels = (c.width / 72 * dpi) * (c.height / 72 * dpi);
        EXPECT_LE(pixels, kOcrMaximumPixels);
    }
}

TEST_F(Ocr, AHugeScannedPageIsRefusedNotRendered) {
    ScanPage huge = Scan(ProsePage(dir_));
    huge.widthPoints = huge.heightPoints = 14400;
    const std::string pdf = write({huge});
    EXPECT_EQ(convert(pdf, Utf8Lf()), "\f");
}

// An image that claims 30,000 pixels square on a letter page is drawn at the
// page's resolution, not its own: the conversion ends, whatever it reads.
TEST_F(Ocr, AnImageOfHugeDimensionsOnAnOrdinaryPageIsBounded) {
    ScanPage page;
    page.image.width = page.image.height = 30000;
    page.image.pixels = std::string(30000 * 64, '\0');  // the first rows; the rest is missing
    page.widthPoints = 612;
    page.heightPoints = 792;
    const std::string pdf = write({page});
    const std::string text = convert(pdf, Utf8Lf());
    EXPECT_EQ(text.back(), '\f');
}

// The registration's [PageMill] section sets what engines made after it do.
TEST_F(Ocr, TheRegistrationTurnsOcrOffAndPicksLanguages) {
    const std::string pdf = write({Scan(ProsePage(dir_))});
    const std::string reg = dir_.path() + "PAGEMILL.PAGEMILLCtrl.component";
    const auto convertWith = [&](const std::string& section) {
        WriteFile(reg, "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\n" + section);
        ReadComponentSettings(reg);
        Engine engine;
        Settings s = Utf8Lf();
        s.outputFileName = dir_.path() + "reg.txt";
        EXPECT_EQ(engine.convert(pdf, s), kWritten);
        return ReadFile(s.outputFileName);
    };
    EXPECT_EQ(convertWith("[PageMill]\nOcr=0\n"), "\f");
    EXPECT_EQ(convertWith("[PageMill]\nOcr=1\nOcrLanguages=xyz\n"), "\f");
    EXPECT_GE(Recall(Joined(kProse), convertWith("[PageMill]\nOcrLanguages=eng\n")), 0.9);
    EXPECT_GE(Recall(Joined(kProse), convertWith("")), 0.9);  // on, in English, unless told otherwise
    ReadComponentSettings(dir_.path() + "none.component");
}

// Through the program's own path: the registry starts the component in its host,
// which hands it the registration file whose [PageMill] section it reads; or the
// registry loads it into this process and does the same.
TEST_F(Ocr, TheLoaderHandsTheRegistrationToTheComponent) {
    const std::string pdf = write({Scan(ProsePage(dir_))});
    const struct {
        const char* section;
        bool read;
    } cases[] = {{"", true},
                 {"[PageMill]\nOcr=0\n", false},
                 {"[PageMill]\nOcrLanguages=xyz+eng\n", true},
                 {"[PageMill]\nOcrLanguages=xyz\n", false}};
    for (const std::string kind : {"server", "library"})
        for (const auto& c : cases) {
            TempDir registry, out;
            WriteFile(registry / "PAGEMILL.PAGEMILLCtrl.component",
                      "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=" + kind +
                          "\nPath=" + vbk::test::BuildPath("lib/verbatik/libpagemill.so") + "\n" + c.section);
            ::setenv("VBK_COMPONENT_REGISTRY", registry.path().c_str(), 1);
            vbk::CreateResult created = vbk::ComponentRegistry::instance().create("PAGEMILL.PAGEMILLCtrl");
            ASSERT_EQ(created.status, vbk::CreateStatus::Created) << created.detail;
            vbk::ConversionOptions options;
            options.EOL = 1;
            options.OutputEncoding = 2;
            ASSERT_EQ(vbk::ConvertDocument(*created.object, {pdf, out.path(), "", ""}, options), 0) << c.section;
            const std::string text = ReadFile(created.object->get("OUTPUTFILENAME").toText());
            if (c.read)
                EXPECT_GE(Recall(Joined(kProse), text), 0.9) << kind << " " << c.section << text;
            else
                EXPECT_EQ(text, "\f") << kind << " " << c.section;
        }
}

}  // namespace
