// Scanned pages: image-only PDFs drawn by the test (ImageMagick renders known
// words into a grey picture, wrapped here into a PDF), read back by OCR.
#include "core/ConversionCall.h"
#include "core/Registry.h"
#include "pagemill/Control.h"
#include "pagemill/Ocr.h"
#include "pagemill/PageMill.h"
#include "tests/support/TestFiles.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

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

// ImageMagick draws in black on white at 200 dpi: drawing is its arguments.
Grey Render(const TempDir& dir, int width, int height, const std::string& drawing) {
    std::string command =
        "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -density 200 xc:white " + drawing;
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

Grey Draw(const TempDir& dir, int width, int height, const std::vector<Label>& labels, int pointSize = 11) {
    std::string drawing = "-font DejaVu-Sans -fill black -pointsize " + std::to_string(pointSize);
    for (const Label& l : labels)
        drawing += " -annotate +" + std::to_string(l.x) + "+" + std::to_string(l.y) + " '" + l.text + "'";
    return Render(dir, width, height, drawing);
}

// Shapes in ImageMagick's drawing primitives ("circle 10,10 20,10"), black.
Grey DrawShapes(const TempDir& dir, int width, int height, const std::vector<std::string>& shapes) {
    std::string drawing = "-fill black -stroke black -strokewidth 3";
    for (const std::string& shape : shapes) drawing += " -draw '" + shape + "'";
    return Render(dir, width, height, drawing);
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
        engine.setPageReading(reading_);
        Settings out = s;
        out.outputFileName = dir_.path() + "out" + std::to_string(++n_) + ".txt";
        EXPECT_EQ(engine.convert(pdf, out), kWritten);
        return ReadFile(out.outputFileName);
    }
    TempDir dir_;
    int n_ = 0;
    std::function<void()> pageDone_;
    std::function<void(int)> reading_;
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

// ---- what is not writing --------------------------------------------------------

// Boxes joined by arrows, a circle and a zigzag: a diagram without a word.
std::vector<std::string> Diagram() {
    return {"fill none rectangle 100,100 400,300",
            "fill none rectangle 600,100 900,300",
            "fill none rectangle 1000,500 1300,800",
            "line 400,200 600,200",
            "line 580,185 600,200",
            "line 580,215 600,200",
            "line 750,300 750,650",
            "line 750,650 1000,650",
            "fill none circle 300,700 400,700",
            "fill none polyline 100,900 300,850 500,950 700,820 900,900",
            "fill none ellipse 1150,200 100,60 0,360"};
}

// A logo and the icons of a letterhead: a disc, a star, a house, play and pause.
std::vector<std::string> Logo() {
    return {"circle 200,200 280,200",
            "polygon 500,120 540,240 660,240 560,310 600,430 500,350 400,430 440,310 340,240 460,240",
            "rectangle 800,120 900,220",
            "roundrectangle 1000,100 1200,300 30,30",
            "fill white circle 1100,200 1150,200",
            "polygon 150,600 250,500 350,600",
            "rectangle 180,600 320,700",
            "circle 600,650 620,650",
            "circle 680,650 700,650",
            "circle 760,650 780,650",
            "polygon 900,550 1000,650 900,750",
            "rectangle 1100,550 1130,750",
            "rectangle 1160,550 1190,750"};
}

// Rows of small marks the size of letters, grouped like words, as a faxed form's
// check boxes, bullets and arrows come out: Tesseract reads them as "TATT <i @|".
std::vector<std::string> SymbolRows() {
    std::mt19937 random(5);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> shapes;
    const auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    constexpr int h = 11;
    for (int row = 0; row < 8; ++row) {
        const int y = 120 + row * 100;
        for (int x = 100; x < 1250; x += 35) {
            for (int n = 2 + pick(4); n > 0; --n, x += 2 * h + 8) {
                switch (pick(6)) {
                    case 0: shapes.push_back("circle " + at(x + h, y) + " " + at(x + h, y - h)); break;
                    case 1: shapes.push_back("rectangle " + at(x, y - 2 * h) + " " + at(x + 4, y)); break;
                    case 2:
                        shapes.push_back("polygon " + at(x, y) + " " + at(x + h, y - 2 * h) + " " + at(x + 2 * h, y));
                        break;
                    case 3:
                        shapes.push_back("fill none circle " + at(x + h, y - h) + " " + at(x + h, y - 2 * h + 1));
                        break;
                    case 4:
                        shapes.push_back("fill none polyline " + at(x + 2 * h, y - 2 * h) + " " + at(x, y - h) + " " +
                                         at(x + 2 * h, y));
                        break;
                    default:
                        shapes.push_back("rectangle " + at(x, y - 2 * h) + " " + at(x + 2 * h, y - 2 * h + 4));
                        shapes.push_back("rectangle " + at(x + h - 2, y - 2 * h) + " " + at(x + h + 2, y));
                }
            }
        }
    }
    return shapes;
}

// Only what Tesseract is confident is text is kept: these pages held no writing.
TEST_F(Ocr, PagesWithoutWritingGiveNoText) {
    const struct {
        const char* name;
        std::vector<std::string> shapes;
    } cases[] = {{"diagram", Diagram()}, {"logo and icons", Logo()}, {"symbols in rows", SymbolRows()}};
    for (const auto& c : cases) {
        const std::string pdf = write({Scan(DrawShapes(dir_, 1400, 1000, c.shapes))});
        for (bool layout : {false, true})
            EXPECT_EQ(convert(pdf, Utf8Lf(layout)), "\f") << c.name << " layout " << layout;
    }
}

// ... while pages of writing keep their words, also beside a logo.
TEST_F(Ocr, TextPagesKeepTheirWords) {
    std::vector<Label> prose;
    for (std::size_t i = 0; i < kProse.size(); ++i) prose.push_back({100, 150 + 70 * static_cast<int>(i), kProse[i]});
    std::vector<Label> columns;
    const std::vector<std::string> left{"alpha bravo charlie", "delta echo foxtrot", "golf hotel india"};
    const std::vector<std::string> right{"kilo lima mike", "november oscar papa", "quebec romeo sierra"};
    for (int i = 0; i < 3; ++i) {
        columns.push_back({100, 150 + 70 * i, left[static_cast<std::size_t>(i)]});
        columns.push_back({900, 150 + 70 * i, right[static_cast<std::size_t>(i)]});
    }
    std::string beside = "-font DejaVu-Sans -pointsize 11";
    for (const Label& l : prose)
        beside += " -annotate +" + std::to_string(l.x) + "+" + std::to_string(l.y + 650) + " '" + l.text + "'";
    for (const std::string& shape : Logo()) beside += " -draw '" + shape + "'";
    const struct {
        const char* name;
        Grey page;
        std::string words;
    } cases[] = {
        {"prose", ProsePage(dir_), Joined(kProse)},
        {"two columns", Draw(dir_, 1600, 700, columns), Joined(left) + Joined(right)},
        {"one line", Draw(dir_, 800, 200, {{80, 120, "page fourth"}}), "page fourth"},
        {"prose under a logo", Render(dir_, 1400, 1000, "-fill black " + beside), Joined(kProse)},
    };
    for (const auto& c : cases) {
        const std::string pdf = write({Scan(c.page)});
        for (bool layout : {false, true}) {
            const std::string text = convert(pdf, Utf8Lf(layout));
            EXPECT_GE(Recall(c.words, text), 0.95) << c.name << " layout " << layout << "\n" << text;
        }
    }
}

// ---- slow pages ------------------------------------------------------------------

// A full page of small print: seconds of reading.
Grey DensePage(const TempDir& dir, std::string* words = nullptr) {
    const std::vector<std::string> vocabulary{"river",  "stone",  "market",  "window", "letter", "garden", "yellow",
                                              "signal", "button", "harbour", "silver", "winter", "orange", "planet"};
    std::vector<Label> labels;
    for (int line = 0; line < 36; ++line) {
        std::string text;
        for (int w = 0; w < 9; ++w)
            text += (w ? " " : "") + vocabulary[static_cast<std::size_t>(line * 5 + w * 3) % vocabulary.size()];
        labels.push_back({80, 100 + 56 * line, text});
        if (words) *words += text + "\n";
    }
    return Draw(dir, 1700, 2200, labels, 10);
}

struct Reading {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> calls;
    int begun = 0;
};

// Each page read says so when it begins, and goes on saying that it is read
// while it lasts, so a host sees the work go on though no page finishes.
TEST_F(Ocr, APageBeingReadReportsThatItGoesOn) {
    const std::string pdf = write({Scan(DensePage(dir_)), Scan(ProsePage(dir_)), Scan(Draw(dir_, 400, 300, {}))});
    Reading seen;
    reading_ = [&seen](int begun) {
        std::lock_guard lock(seen.mutex);
        seen.calls.push_back(std::chrono::steady_clock::now());
        seen.begun += begun;
    };
    const auto start = std::chrono::steady_clock::now();
    convert(pdf, Utf8Lf(), {}, 1);
    const auto end = std::chrono::steady_clock::now();
    reading_ = {};
    EXPECT_EQ(seen.begun, 2);  // the blank page is not read
    ASSERT_FALSE(seen.calls.empty());
    // Ticks every half second: a loaded machine may stretch a gap, not to seconds.
    std::chrono::steady_clock::duration longest{};
    for (std::size_t i = 1; i < seen.calls.size(); ++i) longest = std::max(longest, seen.calls[i] - seen.calls[i - 1]);
    EXPECT_LT(longest, std::chrono::seconds(3));
    EXPECT_GE(static_cast<double>(seen.calls.size()), (end - start) / std::chrono::seconds(1));
}

// A page cut short keeps the words read by then: its first line. The cut comes
// after a count of words, as the budget's would after a time, so it falls at the
// same place on any machine; a budget of a millisecond leaves the page empty.
TEST_F(Ocr, APageCutShortGivesWhatWasRead) {
    std::string words;
    const std::string pdf = write({Scan(DensePage(dir_, &words))});
    const std::string firstLine = words.substr(0, words.find('\n'));
    ASSERT_GE(Recall(words, convert(pdf, Utf8Lf(), {}, 1)), 0.95);
    OcrSettings cut;
    cut.pageWordLimit = static_cast<int>(std::count(firstLine.begin(), firstLine.end(), ' ')) + 3;
    const std::string read = convert(pdf, Utf8Lf(), cut, 1);
    EXPECT_GE(Recall(firstLine, read), 0.8) << read;
    EXPECT_LT(Recall(words, read), 0.5) << read;
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), '\f');
    OcrSettings hurried;
    hurried.pageBudget = std::chrono::milliseconds(1);
    const std::string none = convert(pdf, Utf8Lf(), hurried, 1);
    EXPECT_LT(Recall(words, none), 0.5) << none;
}

// The component hosts this process started, by pid.
std::set<pid_t> Hosts() {
    // Processes come and go while this looks: what cannot be read is not there.
    const auto read = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::set<pid_t> hosts;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::istringstream children(read(task.path().string() + "/children"));
        for (pid_t pid = 0; children >> pid;)
            if (read("/proc/" + std::to_string(pid) + "/cmdline").find("vbkhost") != std::string::npos)
                hosts.insert(pid);
    }
    return hosts;
}

// Stops the host started since before for a while during the call, however
// fast the machine: the document then takes longer than any limit under that while.
void ConvertHeld(const std::set<pid_t>& before, const std::function<void()>& call, std::chrono::milliseconds hold) {
    std::thread caller(call);
    pid_t host = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         host == 0 && std::chrono::steady_clock::now() < until;) {
        for (pid_t pid : Hosts())
            if (before.count(pid) == 0) host = pid;
        if (host == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (host != 0) ::kill(host, SIGSTOP);
    std::this_thread::sleep_for(hold);
    if (host != 0) ::kill(host, SIGCONT);
    caller.join();
    EXPECT_NE(host, 0) << "no host started";
}

// Behind the host with limits far shorter than a page takes to read: the
// no-progress limit sees the page being read, and the whole-document limit grows
// by ReadPageTimeout for each page read. Without that growth the document is
// cut (here held past the limit), and it alone: the next converts.
TEST_F(Ocr, TheHostsLimitsLeaveSlowPagesWhole) {
    std::string words;
    const ScanPage page = Scan(DensePage(dir_, &words));
    const std::string dense = write({page});
    const std::string denser = write({page, page, page});
    const std::string layer = write({Scan(Draw(dir_, 400, 300, {}), "Layer words only")});
    const struct {
        const char* limits;
        const std::string& pdf;
        int result;
        std::chrono::milliseconds hold;  // the host stopped this long: past DocumentTimeout
    } cases[] = {
        {"ProgressTimeout=2\nDocumentTimeout=1\nReadPageTimeout=600\n", dense, 0, {}},
        {"ProgressTimeout=2\nDocumentTimeout=1\nReadPageTimeout=0\n", denser, -5, std::chrono::milliseconds(1500)}};
    for (const auto& c : cases) {
        TempDir registry, out;
        WriteFile(registry / "PAGEMILL.PAGEMILLCtrl.component",
                  "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" +
                      vbk::test::BuildPath("lib/verbatik/libpagemill.so") + "\n[LocalServer]\n" + c.limits);
        ::setenv("VBK_COMPONENT_REGISTRY", registry.path().c_str(), 1);
        const std::set<pid_t> before = Hosts();
        vbk::CreateResult created = vbk::ComponentRegistry::instance().create("PAGEMILL.PAGEMILLCtrl");
        ::unsetenv("VBK_COMPONENT_REGISTRY");
        ASSERT_EQ(created.status, vbk::CreateStatus::Created) << created.detail;
        vbk::ConversionOptions options;
        options.EOL = 1;
        options.OutputEncoding = 2;
        std::int32_t result = 1;
        const auto call = [&] { result = vbk::ConvertDocument(*created.object, {c.pdf, out.path(), "", ""}, options); };
        if (c.hold.count() > 0)
            ConvertHeld(before, call, c.hold);
        else
            call();
        ASSERT_EQ(result, c.result) << c.limits;
        if (c.result == 0) {
            EXPECT_GE(Recall(words, ReadFile(created.object->get("OUTPUTFILENAME").toText())), 0.95) << c.limits;
        }
        ASSERT_EQ(vbk::ConvertDocument(*created.object, {layer, out.path(), "", ""}, options), 0) << c.limits;
        EXPECT_NE(ReadFile(created.object->get("OUTPUTFILENAME").toText()).find("Layer words only"), std::string::npos);
    }
}

}  // namespace
