// Which pages without text go to Tesseract, at what resolution, in which
// languages; and that Tesseract is loaded only for them. The pictures are drawn
// by ImageMagick and wrapped by img2pdf, the drawings written here.
#include "core/ConversionCall.h"
#include "core/LocalServer.h"
#include "core/Registry.h"
#include "pagemill/Ocr.h"
#include "pagemill/OcrTriage.h"
#include "pagemill/PageMill.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

using namespace pagemill;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

void Shell(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A page of print: lines of DejaVu Sans at pointSize, drawn at dpi on a page
// 8.5 inches wide, as an image file of that resolution.
std::string PrintImage(const TempDir& dir, const std::string& name, const std::vector<std::string>& lines, int dpi,
                       int pointSize = 11) {
    const int pitch = dpi * pointSize * 8 / (72 * 5);  // 1.6 lines
    std::string command = "convert -size " + std::to_string(dpi * 17 / 2) + "x" +
                          std::to_string(2 * dpi + static_cast<int>(lines.size()) * pitch) + " -density " +
                          std::to_string(dpi) + " xc:white -font DejaVu-Sans -fill black -pointsize " +
                          std::to_string(pointSize);
    for (std::size_t i = 0; i < lines.size(); ++i)
        command += " -annotate +" + std::to_string(dpi) + "+" + std::to_string(dpi + static_cast<int>(i) * pitch) +
                   " '" + lines[i] + "'";
    const std::string image = dir / (name + ".png");
    Shell(command + " -colorspace gray -depth 8 " + image);
    return image;
}

// One page an image each, at the image's resolution.
std::string ImagePdf(const TempDir& dir, const std::string& name, const std::vector<std::string>& images, int dpi) {
    std::string command = "img2pdf --imgsize " + std::to_string(dpi) + "dpix" + std::to_string(dpi) + "dpi";
    for (const std::string& image : images) command += " " + image;
    const std::string pdf = dir / (name + ".pdf");
    Shell(command + " -o " + pdf);
    return pdf;
}

// One letter page of these contents, with a shading Sh1 for them to paint.
std::string DrawnPdf(const TempDir& dir, const std::string& name, const std::string& contents) {
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /Sh1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 400] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.6] /C1 [0.9 0.8 0.1] /N 1 >> >>"};
    const std::string pdf = dir / (name + ".pdf");
    WriteFile(pdf, pmtest::AssemblePdf(objects));
    return pdf;
}

double Recall(const std::string& expected, const std::string& text) {
    std::istringstream want(expected), got(text);
    std::multiset<std::string> have{std::istream_iterator<std::string>(got), std::istream_iterator<std::string>()};
    int found = 0, all = 0;
    for (std::string w; want >> w; ++all) {
        const auto it = have.find(w);
        if (it == have.end()) continue;
        ++found;
        have.erase(it);
    }
    return all ? static_cast<double>(found) / all : 1;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

const std::vector<std::string> kEnglish{"printing the manual takes a while because",
                                        "every chapter has its own figures and tables",
                                        "so the printer waits for the whole document"};
const std::vector<std::string> kRussian{"съешь же ещё этих мягких французских булок",
                                        "да выпей чаю сказал старый мельник"};
const std::vector<std::string> kGreek{"ξεσκεπάζω την ψυχοφθόρα βδελυγμία", "η γρήγορη καφέ αλεπού πηδάει πάνω"};

class Triage : public ::testing::Test {
protected:
    // The text, and in begun the pages handed to Tesseract.
    std::string convert(const std::string& pdf, const OcrSettings& ocr, int* begun = nullptr) {
        Engine engine;
        engine.setOcr(ocr);
        std::atomic<int> pages{0};
        engine.setPageReading([&pages](int b) { pages += b; });
        Settings s;
        s.lineEnd = 1;
        s.encoding = 2;
        s.outputFileName = dir_ / ("out" + std::to_string(++n_) + ".txt");
        EXPECT_EQ(engine.convert(pdf, s), kWritten);
        if (begun) *begun = pages;
        return ReadFile(s.outputFileName);
    }
    TempDir dir_;
    int n_ = 0;
};

// Pictures and drawings with ink but no writing cost a look, never Tesseract.
TEST_F(Triage, PagesWithInkButNoWritingAreNotRead) {
    const std::string photo = dir_ / "photo.jpg", grain = dir_ / "grain.jpg", gradient = dir_ / "gradient.png",
                      logo = dir_ / "logo.png";
    Shell("convert -size 1600x1200 -seed 3 plasma:fractal -blur 0x2 -quality 85 " + photo);
    Shell("convert -size 1600x1200 -seed 4 xc:gray50 +noise Random -blur 0x3 -quality 85 " + grain);
    Shell("convert -size 1275x1650 gradient:white-black " + gradient);
    Shell("convert -size 300x300 xc:white -fill orange -draw 'circle 150,150 150,20' " + logo);
    std::string drawing = "2 w";
    for (int i = 0; i < 40; ++i)
        drawing += " 0." + std::to_string(i % 10) + " 0.3 0.6 rg " + std::to_string(50 + 12 * i) + " " +
                   std::to_string(100 + 15 * i) + " m " + std::to_string(120 + 9 * i) + " 700 l 500 " +
                   std::to_string(60 + 11 * i) + " l h B";
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"photograph, placed at 72 dpi", ImagePdf(dir_, "photo", {photo}, 72)},
        {"photograph's grain", ImagePdf(dir_, "grain", {grain}, 150)},
        {"gradient picture", ImagePdf(dir_, "gradient", {gradient}, 150)},
        {"small logo picture", ImagePdf(dir_, "logo", {logo}, 600)},
        {"shading", DrawnPdf(dir_, "shading", "/Sh1 sh")},
        {"vector drawing", DrawnPdf(dir_, "drawing", drawing)},
    };
    for (const auto& c : cases) {
        int begun = -1;
        EXPECT_EQ(convert(c.pdf, {}, &begun), "\f") << c.name;
        EXPECT_EQ(begun, 0) << c.name;
    }
}

// Print is read whatever the resolution of its scan, and the resolution it is
// read at follows the size of its letters, not the scan's.
TEST_F(Triage, ScansAreReadAtTheResolutionTheirLettersAsk) {
    const auto readingDpi = [&](const std::string& pdf) {
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
        std::unique_ptr<poppler::page> page(doc ? doc->create_page(0) : nullptr);
        if (!page) return 0.0;
        const PageLook look = LookAt(*page);
        EXPECT_TRUE(look.writing()) << pdf << ": " << look.describe();
        return ReadingDpiFor(look);
    };
    std::vector<double> chosen;
    for (int dpi : {150, 300, 600}) {
        const std::string name = "scan" + std::to_string(dpi);
        const std::string pdf = ImagePdf(dir_, name, {PrintImage(dir_, name, kEnglish, dpi)}, dpi);
        int begun = 0;
        EXPECT_GE(Recall(Joined(kEnglish), convert(pdf, {}, &begun)), 0.95) << dpi << " dpi";
        EXPECT_EQ(begun, 1);
        chosen.push_back(readingDpi(pdf));
    }
    const auto [least, most] = std::minmax_element(chosen.begin(), chosen.end());
    EXPECT_GT(*least, 150);
    EXPECT_LE(*most, 1.15 * *least);
    // Its lines come out about as high as Tesseract's recogniser scales them to, not higher.
    EXPECT_LT(*most, 200);
    // Print three times as large is read at a much lower resolution.
    const std::vector<std::string> headline{"every chapter has", "its own figures"};
    const std::string large = ImagePdf(dir_, "large", {PrintImage(dir_, "large", headline, 300, 33)}, 300);
    EXPECT_LT(readingDpi(large), 0.5 * *least);
    EXPECT_GE(Recall(Joined(headline), convert(large, {})), 0.95);
}

// A scan read from its own pixels is read at its own resolution where it is
// coarser than wanted, unless its letters are too small there to be read.
TEST_F(Triage, ACoarseScanOfSmallPrintIsEnlargedToBeRead) {
    for (int dpi : {75, 150}) {
        const std::string name = "coarse" + std::to_string(dpi);
        const std::string pdf = ImagePdf(dir_, name, {PrintImage(dir_, name, kEnglish, dpi, 9)}, dpi);
        const std::string text = convert(pdf, {});
        EXPECT_GE(Recall(Joined(kEnglish), text), 0.95) << dpi << " dpi\n" << text;
    }
}

// A JPEG scan is looked at first from an eighth of its size, where print blurs
// into grey: on white paper, on grey or coloured paper and in low contrast it is still read.
TEST_F(Triage, JpegScansPassTheFirstLookAtAnEighth) {
    const struct {
        const char* name;
        int dpi;
        const char* levels;           // ImageMagick's mapping of black and white
        const char* paper = nullptr;  // the colour of the paper, in a colour JPEG
    } cases[] = {{"white paper", 300, "0%,100%"},
                 {"grey paper", 150, "30%,75%"},
                 {"low contrast", 100, "40%,70%"},
                 {"pink paper", 200, "0%,100%", "rgb(255,200,210)"},
                 {"yellowed paper", 150, "20%,100%", "rgb(240,220,160)"}};
    for (const auto& c : cases) {
        const std::string name = "jpeg" + std::to_string(c.dpi);
        const std::string jpeg = dir_ / (name + ".jpg");
        const std::string paper = c.paper ? std::string(" -colorspace sRGB -type TrueColor \\( +clone -fill '") +
                                                c.paper + "' -colorize 100 \\) -compose multiply -composite"
                                          : "";
        Shell("convert " + PrintImage(dir_, name, kEnglish, c.dpi) + " +level " + c.levels + paper + " -quality 75 " +
              jpeg);
        int begun = 0;
        EXPECT_GE(Recall(Joined(kEnglish), convert(ImagePdf(dir_, name, {jpeg}, c.dpi), {}, &begun)), 0.95) << c.name;
        EXPECT_EQ(begun, 1) << c.name;
    }
}

// Print under uneven light is as dark at an eighth of its size as a
// photograph, and as little paper; its lines still show there, so it is looked
// at whole and read.
TEST_F(Triage, PrintUnderUnevenLightIsStillRead) {
    std::vector<std::string> lines;
    for (int i = 0; i < 8; ++i) lines.insert(lines.end(), kEnglish.begin(), kEnglish.end());
    const std::string jpeg = dir_ / "lit.jpg";
    Shell("convert " + PrintImage(dir_, "lit", lines, 200) +
          " \\( +clone -sparse-color Barycentric '0,0 white %[fx:w],%[fx:h] gray55' \\)"
          " -compose multiply -composite -quality 75 " +
          jpeg);
    int begun = 0;
    EXPECT_GE(Recall(Joined(lines), convert(ImagePdf(dir_, "lit", {jpeg}, 200), {}, &begun)), 0.95);
    EXPECT_EQ(begun, 1);
}

// The first page's look, made to tell a scan, stands for its text too, and
// for that page of that document alone: the scan after a photograph is read,
// in the same document and in the next one the engine converts.
TEST_F(Triage, TheFirstLookStandsForTheFirstPageOfItsDocumentAlone) {
    const std::string photo = dir_ / "photo.jpg";
    Shell("convert -size 1275x1650 -seed 3 plasma:fractal -blur 0x2 -quality 85 " + photo);
    const std::string print = PrintImage(dir_, "print", kEnglish, 150);
    const std::string both = ImagePdf(dir_, "both", {photo, print}, 150);
    const std::string scan = ImagePdf(dir_, "scan", {print}, 150);
    Engine engine;
    std::atomic<int> begun{0};
    engine.setPageReading([&begun](int b) { begun += b; });
    for (const std::string& pdf : {both, scan}) {
        begun = 0;
        Settings s;
        s.lineEnd = 1;
        s.encoding = 2;
        s.outputFileName = dir_ / ("out" + std::to_string(++n_) + ".txt");
        ASSERT_EQ(engine.convert(pdf, s), kWritten) << pdf;
        EXPECT_GE(Recall(Joined(kEnglish), ReadFile(s.outputFileName)), 0.95) << pdf;
        EXPECT_EQ(begun, 1) << pdf;
    }
}

// Print in one column is read as one block of lines; columns, a table or a form
// (a bare band down the rows) are left to Tesseract's page layout.
TEST_F(Triage, PrintInColumnsIsToldFromPrintInOne) {
    const std::vector<std::string> prose{
        "printing the manual takes a while because every chapter",    "has its own figures and tables so the printer",
        "waits for the whole document before it starts on the first", "page and the people who asked for it wait too",
        "while the queue grows longer with every job sent to it",     "and nobody knows which of them came first"};
    // Lines of DejaVu Sans at 11 pt, each (x inches, line) on a letter page at 150 dpi.
    const auto draw = [&](const std::string& name, const std::vector<std::pair<double, std::string>>& lines) {
        std::string command = "convert -size 1275x1650 -density 150 xc:white -font DejaVu-Sans -pointsize 11";
        int row = 0;
        for (const auto& [x, line] : lines)
            command += " -annotate +" + std::to_string(static_cast<int>(x * 150)) + "+" +
                       std::to_string(150 + 35 * (x < 4 ? row++ : row - 1)) + " '" + line + "'";
        const std::string image = dir_ / (name + ".png");
        Shell(command + " -colorspace gray -depth 8 " + image);
        return ImagePdf(dir_, name, {image}, 150);
    };
    std::vector<std::pair<double, std::string>> one, two, headed{{1, "a heading across both columns of the page"}};
    for (std::size_t i = 0; i < prose.size(); ++i) {
        one.emplace_back(1, prose[i]);
        two.emplace_back(1, kEnglish[i % kEnglish.size()]);
        two.emplace_back(4.5, kEnglish[(i + 1) % kEnglish.size()]);
        headed.emplace_back(1, kEnglish[i % kEnglish.size()]);
        headed.emplace_back(4.5, kEnglish[(i + 2) % kEnglish.size()]);
    }
    const struct {
        const char* name;
        std::string pdf;
        bool columns;
    } cases[] = {{"one column", draw("one", one), false},
                 {"two columns", draw("two", two), true},
                 {"two columns under a heading across them", draw("headed", headed), true}};
    for (const auto& c : cases) {
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(c.pdf));
        std::unique_ptr<poppler::page> page(doc ? doc->create_page(0) : nullptr);
        ASSERT_TRUE(page) << c.name;
        const PageLook look = LookAt(*page);
        EXPECT_TRUE(look.writing()) << c.name << ": " << look.describe();
        EXPECT_EQ(look.columns, c.columns) << c.name << ": " << look.describe();
        EXPECT_EQ(look.oneColumn(), !c.columns) << c.name << ": " << look.describe();
    }
}

// Only the part of the page with ink is read, and a lone mark (a page number)
// and a headline too large for marks, far from the print, are in it; a page
// full of ink is read whole.
TEST_F(Triage, OnlyThePartWithInkIsRead) {
    const std::string image = dir_ / "numbered.png";
    Shell("convert " + PrintImage(dir_, "numbered", kEnglish, 150) +
          " -gravity south -extent 1275x1650 -font DejaVu-Sans -pointsize 11 -annotate +0+100 '17'"
          " -gravity north -pointsize 90 -annotate +0+150 'Pages' " +
          image);
    const std::string pdf = ImagePdf(dir_, "numbered", {image}, 150);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
    std::unique_ptr<poppler::page> page(doc ? doc->create_page(0) : nullptr);
    ASSERT_TRUE(page);
    const PageLook look = LookAt(*page);
    const PixelArea area = InkedArea(look, 1275, 1650, 150);
    EXPECT_GT(area.left, 75) << look.describe();
    EXPECT_LT(static_cast<double>(area.width) * area.height, 0.9 * 1275 * 1650) << look.describe();
    const std::string text = convert(pdf, {});
    EXPECT_GE(Recall(Joined(kEnglish) + "17\nPages\n", text), 0.95) << text;
    EXPECT_NE(text.find("Pages"), std::string::npos) << text;

    PageLook full = look;
    full.inkLeft = full.inkTop = 0.05;
    full.inkRight = full.inkBottom = 0.95;
    const PixelArea whole = InkedArea(full, 1275, 1650, 150);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.width, 1275);
    EXPECT_EQ(whole.height, 1650);
}

// Only a look that is mostly dark and mostly not paper shows plainly that no
// writing is there: a blurred page of print, or one in low contrast, does not.
TEST(PageLookTest, PlainlyNoWritingIsDarkWithoutPaper) {
    constexpr int kSide = 64;
    const auto look = [](const std::function<int(int, int)>& level) {
        std::vector<unsigned char> pixels(kSide * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) pixels[y * kSide + x] = static_cast<unsigned char>(level(x, y));
        return LookAtPixels(pixels.data(), kSide, kSide, kSide, 12);
    };
    const struct {
        const char* name;
        std::function<int(int, int)> level;
        bool plain;
    } cases[] = {
        {"a photograph's dark and light", [](int x, int y) { return (x * 7 + y * 13) % 256; }, true},
        {"a gradient", [](int x, int) { return x * 4; }, true},
        {"rows of grey blur on paper", [](int, int y) { return y % 8 < 3 ? 150 : 250; }, false},
        {"print in low contrast", [](int x, int y) { return (x + y) % 5 < 3 ? 165 : 178; }, false},
        {"white paper", [](int, int) { return 255; }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(look(c.level).plainlyNoWriting(), c.plain) << c.name << ": " << look(c.level).describe();
}

// A scan in a script none of the languages named is written in keeps no text
// (read as English, Cyrillic comes out as confident nonsense); named, it is read.
TEST_F(Triage, AScriptOfNoLanguageNamedGivesNoText) {
    const struct {
        const char* name;
        const std::vector<std::string>& lines;
        const char* language;
    } cases[] = {{"Russian", kRussian, "rus"}, {"Greek", kGreek, "ell"}};
    for (const auto& c : cases) {
        const std::string pdf = ImagePdf(dir_, c.name, {PrintImage(dir_, c.name, c.lines, 300, 12)}, 300);
        EXPECT_EQ(convert(pdf, {true, "eng"}), "\f") << c.name;
        const std::string text = convert(pdf, {true, std::string("eng+") + c.language});
        EXPECT_GE(Recall(Joined(c.lines), text), 0.9) << c.name << "\n" << text;
    }
    EXPECT_EQ(ScriptOf("eng"), "Latin");
    EXPECT_EQ(ScriptOf("rus"), "Cyrillic");
    EXPECT_EQ(ScriptOf("ell"), "Greek");
    EXPECT_EQ(ScriptOf("xyz"), "");  // unknown here: not held against any page
}

bool HostHasTesseract(vbk::Dispatch& component) {
    const auto* host = dynamic_cast<vbk::LocalServerProxy*>(&component);
    if (!host || host->hostProcessId() == 0) return false;
    return ReadFile("/proc/" + std::to_string(host->hostProcessId()) + "/maps").find("libtesseract") !=
           std::string::npos;
}

// A host that has read no page has not loaded Tesseract's libraries.
TEST_F(Triage, TesseractIsLoadedOnlyForAPageToRead) {
    const std::string text = dir_ / "text.pdf";
    WriteFile(text, pmtest::MakePdf({pmtest::TextPage({"Born digital words"})}));
    const std::string drawing = DrawnPdf(dir_, "shading", "/Sh1 sh");
    const std::string scan = ImagePdf(dir_, "scan", {PrintImage(dir_, "scan", kEnglish, 200)}, 200);
    TempDir registry, out;
    WriteFile(registry / "PAGEMILL.PAGEMILLCtrl.component",
              "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" +
                  vbk::test::BuildPath("lib/verbatik/libpagemill.so") + "\n");
    ::setenv("VBK_COMPONENT_REGISTRY", registry.path().c_str(), 1);
    vbk::CreateResult created = vbk::ComponentRegistry::instance().create("PAGEMILL.PAGEMILLCtrl");
    ::unsetenv("VBK_COMPONENT_REGISTRY");
    ASSERT_EQ(created.status, vbk::CreateStatus::Created) << created.detail;
    vbk::ConversionOptions options;
    for (const std::string& pdf : {text, drawing}) {
        ASSERT_EQ(vbk::ConvertDocument(*created.object, {pdf, out.path(), "", ""}, options), 0);
        EXPECT_FALSE(HostHasTesseract(*created.object)) << pdf;
    }
    ASSERT_EQ(vbk::ConvertDocument(*created.object, {scan, out.path(), "", ""}, options), 0);
    EXPECT_TRUE(HostHasTesseract(*created.object));
}

// vbkbatch's report tells, per document, how many pages were read by OCR.
TEST_F(Triage, TheBatchReportCountsThePagesReadByOcr) {
    TempDir in, out, config;
    const std::string page = PrintImage(dir_, "page", kEnglish, 200);
    Shell("img2pdf --imgsize 200dpix200dpi " + page + " " + page + " -o " + (in / "scan.pdf"));
    WriteFile(in / "text.pdf", pmtest::MakePdf({pmtest::TextPage({"Born digital words"})}));
    Shell("cp " + DrawnPdf(dir_, "shading", "/Sh1 sh") + " " + (in / "shading.pdf"));
    const auto r =
        vbk::test::RunProgram({vbk::test::BuildPath("bin/vbkbatch"), "--report", "-", in.path(), "-o", out.path()},
                              {{"XDG_CONFIG_HOME", config.path()}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const auto& [name, pages] : {std::pair{"scan.pdf", 2}, {"text.pdf", 0}, {"shading.pdf", 0}}) {
        const std::size_t line = r.out.find(std::string(name) + "\"");
        ASSERT_NE(line, std::string::npos) << r.out;
        const std::string entry = r.out.substr(line, r.out.find('\n', line) - line);
        EXPECT_NE(entry.find("\"ocr_pages\":" + std::to_string(pages) + ","), std::string::npos) << entry;
    }
}

}  // namespace
