// Fonts are built once per thread's document and given to every page that
// names them: the text must stay pdftotext's wherever a kept font would not be
// the one poppler builds for the page (another font under the same name, one
// named directly, one that is no font), and a font shared by the pages is built once.
#include "pagemill/Extract.h"
#include "pagemill/PageFonts.h"
#include "pagemill/PageMill.h"
#include "tests/pagemill/Corpus.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>

#include <functional>
#include <string>
#include <vector>

using namespace pagemill;

namespace {

using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

constexpr int kPages = 12;  // enough to be read on several threads

// The objects of kPages pages: 1 catalog, 2 root, 3 font, then a page (4 + 2i)
// and its contents (5 + 2i) each; edit rewrites them before assembly.
std::string FontsPdf(const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<pmtest::Page> pages;
    for (int p = 1; p <= kPages; ++p)
        pages.push_back(pmtest::TextPage({"Page " + std::to_string(p) + " sets its words", "in one font or another"}));
    std::vector<std::string> objects = pmtest::PdfObjects(pages);
    edit(objects);
    return pmtest::AssemblePdf(objects);
}

std::string& PageObject(std::vector<std::string>& o, int index) {
    return o[static_cast<std::size_t>(3 + 2 * index)];
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
}

// A font of other widths than object 3's: the same words set wider apart.
std::string WideFont() {
    std::string widths;
    for (int c = 32; c <= 255; ++c) widths += "1100 ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" + widths +
           "] /Encoding /WinAnsiEncoding >>";
}

// Every page names fonts of its own besides object 3, more in all than are kept.
constexpr int kOwnFontsPerPage = 20;
void OwnFontsOnEveryPage(std::vector<std::string>& o) {
    for (int i = 0; i < kPages; ++i) {
        std::string own;
        for (int f = 0; f < kOwnFontsPerPage; ++f) {
            o.push_back(WideFont());
            own += " /W" + std::to_string(f) + " " + std::to_string(o.size()) + " 0 R";
        }
        Replace(PageObject(o, i), "/F1 3 0 R", "/F1 3 0 R" + own);
    }
}

struct FontCase {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;
};

const FontCase kFonts[] = {
    {"one_font_for_every_page", [](std::vector<std::string>&) {}},
    {"another_font_under_the_same_name_on_odd_pages",
     [](std::vector<std::string>& o) {
         o.push_back(WideFont());
         const std::string wide = std::to_string(o.size()) + " 0 R";
         for (int i = 1; i < kPages; i += 2) Replace(PageObject(o, i), "/F1 3 0 R", "/F1 " + wide);
     }},
    {"one_font_under_two_names",
     [](std::vector<std::string>& o) {
         o.push_back(WideFont());
         const std::string wide = std::to_string(o.size()) + " 0 R";
         for (int i = 0; i < kPages; ++i) Replace(PageObject(o, i), "/F1 3 0 R", "/F2 3 0 R /F1 " + wide);
     }},
    {"font_named_directly_on_some_pages",
     [](std::vector<std::string>& o) {
         for (int i = 0; i < kPages; i += 3) Replace(PageObject(o, i), "/F1 3 0 R", "/F1 " + WideFont());
     }},
    {"font_dictionary_by_reference",
     [](std::vector<std::string>& o) {
         o.push_back("<< /F1 3 0 R >>");
         const std::string fonts = std::to_string(o.size()) + " 0 R";
         for (int i = 0; i < kPages; ++i) Replace(PageObject(o, i), "/Font << /F1 3 0 R >>", "/Font " + fonts);
     }},
    {"more_fonts_than_are_kept", OwnFontsOnEveryPage},
    {"font_that_is_no_dictionary_on_one_page",
     [](std::vector<std::string>& o) {
         o.push_back("42");
         Replace(PageObject(o, 4), "/F1 3 0 R", "/F1 " + std::to_string(o.size()) + " 0 R");
     }},
};

class FontCases : public testing::TestWithParam<FontCase> {};

TEST_P(FontCases, TextAsPdftotextAtEveryThreadCount) {
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const std::string pdf = dir / "fonts.pdf";
    WriteFile(pdf, FontsPdf(GetParam().edit));
    const std::string expected = pmtest::Pdftotext(pdf, {"-layout"});
    for (const unsigned threads : {1u, 3u}) {
        Engine engine;
        engine.setThreadCount(threads);
        Settings s;
        s.lineEnd = 1;
        s.encoding = 2;
        s.keepOriginalLayout = true;
        s.outputFileName = dir / ("out" + std::to_string(threads) + ".txt");
        std::string written;
        ASSERT_EQ(engine.convert(pdf, s, &written), kWritten) << threads << " threads";
        EXPECT_EQ(ReadFile(written), expected) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontCases, testing::ValuesIn(kFonts),
                         [](const auto& info) { return std::string(info.param.name); });

void AppendText(void* stream, const char* text, int length) {
    static_cast<std::string*>(stream)->append(text, static_cast<std::size_t>(length));
}

// Each page's text through KeptFonts, and the fonts it built on the way.
struct Drawn {
    std::vector<std::string> pages;
    std::size_t fonts = 0;
};

Drawn DrawEveryPage(const std::string& bytes) {
    RoutePopplerMessages();  // sets up poppler's global parameters
    PDFDoc doc(new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)));
    std::string text;
    TextOutputDev device(AppendText, &text, true, 0, false, false);
    KeptFonts fonts;
    Drawn drawn;
    for (int p = 1; p <= doc.getNumPages(); ++p) {
        text.clear();
        fonts.display(*doc.getPage(p), device);
        drawn.pages.push_back(text);
    }
    drawn.fonts = fonts.kept();
    return drawn;
}

TEST(KeptFonts, AFontSharedByThePagesIsBuiltOnceAndTheirTextIsPopplersOwn) {
    const std::string bytes = FontsPdf([](std::vector<std::string>&) {});
    const Drawn drawn = DrawEveryPage(bytes);
    EXPECT_EQ(drawn.fonts, 1u);
    PDFDoc doc(new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)));
    std::string text;
    TextOutputDev device(AppendText, &text, true, 0, false, false);
    ASSERT_EQ(static_cast<int>(drawn.pages.size()), doc.getNumPages());
    for (int p = 1; p <= doc.getNumPages(); ++p) {
        text.clear();
        doc.getPage(p)->display(&device, 72, 72, 0, true, false, false);
        EXPECT_EQ(drawn.pages[static_cast<std::size_t>(p - 1)], text) << "page " << p;
    }
}

TEST(KeptFonts, EachFontUnderEachNameIsBuiltOnce) {
    const Drawn drawn = DrawEveryPage(FontsPdf(kFonts[2].edit));  // the wide font as F1, object 3 as F2
    EXPECT_EQ(drawn.fonts, 2u);
}

TEST(KeptFonts, FontsTheLastPageDidNotNameAreLetGoBeyondTheMostKept) {
    static_assert(kPages * (kOwnFontsPerPage + 1) > KeptFonts::kMostKept,
                  "the pages must name more fonts than are kept");
    const Drawn drawn = DrawEveryPage(FontsPdf(OwnFontsOnEveryPage));
    EXPECT_LE(drawn.fonts, KeptFonts::kMostKept);
    EXPECT_GE(drawn.fonts, static_cast<std::size_t>(kOwnFontsPerPage + 1));  // the last page's stay
}

}  // namespace
