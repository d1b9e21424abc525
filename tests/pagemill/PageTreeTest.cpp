// The page tree is read once per document and pages are made from it on every
// thread's copy: the pages found, and their text, must be those poppler's own
// catalog gives pdftotext, on a sound tree and on damaged ones.
#include "pagemill/PageMill.h"
#include "tests/pagemill/Corpus.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pagemill;
using pmtest::Page;

namespace {

using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

constexpr int kPages = 24;  // enough to be read on several threads

// The objects of kPages numbered pages: 1 catalog, 2 root, 3 font, then a page
// (4 + 2i) and its contents (5 + 2i) each; edit rewrites them before assembly.
std::string TreePdf(const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<Page> pages;
    for (int p = 1; p <= kPages; ++p)
        pages.push_back(pmtest::TextPage({"Page " + std::to_string(p) + " of the tree", "second line"}));
    std::vector<std::string> objects = pmtest::PdfObjects(pages);
    edit(objects);
    return pmtest::AssemblePdf(objects);
}

std::string PageRef(int index) {
    return std::to_string(4 + 2 * index) + " 0 R";
}

std::string Refs(int from, int to) {
    std::string refs;
    for (int i = from; i < to; ++i) refs += PageRef(i) + " ";
    return refs;
}

// Nodes appended after the existing objects: their numbers from objects.size() + 1.
int Append(std::vector<std::string>& objects, const std::string& object) {
    objects.push_back(object);
    return static_cast<int>(objects.size());
}

std::string Ref(int number) {
    return std::to_string(number) + " 0 R";
}

struct TreeCase {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;
};

const TreeCase kTrees[] = {
    {"flat", [](std::vector<std::string>&) {}},
    {"nested_with_inherited_attributes",
     [](std::vector<std::string>& o) {
         // Two levels; the inner node turns its pages and gives them a media box and
         // resources of its own (the pages lose theirs).
         const int inner = Append(o, "<< /Type /Pages /Kids [" + Refs(8, 16) +
                                         "] /Count 8 /Rotate 90 /MediaBox [0 0 400 500] "
                                         "/Resources << /Font << /F1 3 0 R >> >> >>");
         const int outer = Append(o, "<< /Type /Pages /Kids [" + Refs(0, 8) + Ref(inner) + "] /Count 16 >>");
         o[1] = "<< /Type /Pages /Kids [" + Ref(outer) + " " + Refs(16, kPages) + "] /Count 24 >>";
         for (int i = 8; i < 16; ++i) {
             std::string& page = o[static_cast<std::size_t>(3 + 2 * i)];
             page.replace(page.find("/MediaBox [0 0 612 792] "), 24, "");
             page.replace(page.find("/Resources << /Font << /F1 3 0 R >> >> "), 39, "");
         }
     }},
    {"loop_skipped",
     [](std::vector<std::string>& o) {
         const int inner = Append(o, "<< /Type /Pages /Kids [" + Refs(0, 12) + "] /Count 12 >>");
         o.back() = "<< /Type /Pages /Kids [" + Refs(0, 12) + Ref(inner) + " 2 0 R] /Count 12 >>";
         o[1] = "<< /Type /Pages /Kids [" + Ref(inner) + " " + Refs(12, kPages) + "] /Count 24 >>";
     }},
    {"kid_not_a_reference_stops",
     [](std::vector<std::string>& o) {
         o[1] = "<< /Type /Pages /Kids [" + Refs(0, 10) + "/NotAReference " + Refs(10, kPages) + "] /Count 24 >>";
     }},
    {"kid_of_the_wrong_type_skipped",
     [](std::vector<std::string>& o) {
         const int number = Append(o, "42");
         o[1] = "<< /Type /Pages /Kids [" + Refs(0, 10) + Ref(number) + " " + Refs(10, kPages) + "] /Count 24 >>";
     }},
    {"more_kids_than_the_count",
     [](std::vector<std::string>& o) { o[1] = "<< /Type /Pages /Kids [" + Refs(0, kPages) + "] /Count 20 >>"; }},
    {"page_without_type",
     [](std::vector<std::string>& o) {
         for (int i = 0; i < kPages; i += 3) {
             std::string& page = o[static_cast<std::size_t>(3 + 2 * i)];
             page.replace(page.find("/Type /Page "), 12, "");
         }
     }},
    {"page_with_annotations_of_the_wrong_type_stops",
     [](std::vector<std::string>& o) {
         std::string& page = o[static_cast<std::size_t>(3 + 2 * 17)];
         page.insert(page.size() - 2, " /Annots 5 ");
     }},
    {"page_with_link_annotations",
     [](std::vector<std::string>& o) {
         for (int i = 0; i < kPages; ++i) {
             const int link = Append(o, "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /P " + PageRef(i) +
                                            " /Dest [" + PageRef((i + 5) % kPages) + " /Fit] >>");
             std::string& page = o[static_cast<std::size_t>(3 + 2 * i)];
             page.insert(page.size() - 2, " /Annots [" + Ref(link) + "] ");
         }
     }},
};

class PageTreeCases : public testing::TestWithParam<TreeCase> {};

TEST_P(PageTreeCases, PagesAndTextAsPdftotextAtEveryThreadCount) {
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const std::string pdf = dir / "tree.pdf";
    WriteFile(pdf, TreePdf(GetParam().edit));
    for (const bool layout : {true, false}) {
        const std::string expected =
            pmtest::Pdftotext(pdf, layout ? std::vector<std::string>{"-layout"} : std::vector<std::string>{});
        std::string readingOnOne;  // the reading text has pdftotext's words, the same at every thread count
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            Engine engine;
            engine.setThreadCount(threads);
            Settings s;
            s.lineEnd = 1;
            s.encoding = 2;
            s.keepOriginalLayout = layout;
            s.outputFileName = dir / ("out" + std::to_string(threads) + ".txt");
            std::string written;
            const Result result = engine.convert(pdf, s, &written);
            ASSERT_EQ(result, kWritten) << threads << " threads";
            const std::string text = ReadFile(written);
            if (layout)
                EXPECT_EQ(text, expected) << threads << " threads, layout";
            else if (threads == 1)
                EXPECT_EQ(pmtest::Characters(readingOnOne = text), pmtest::Characters(expected));
            else
                EXPECT_EQ(text, readingOnOne) << threads << " threads, reading text";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, PageTreeCases, testing::ValuesIn(kTrees),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
