// A page without text is rendered to look for ink only when its contents or
// annotations could leave some: what is taken to paint, checked against the
// render it spares.
#include "pagemill/Extract.h"
#include "pagemill/Ocr.h"
#include "pagemill/PageInk.h"
#include "tests/pagemill/PdfWriter.h"

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>

#include <memory>
#include <string>
#include <vector>

using namespace pagemill;

namespace {

struct PaintCase {
    const char* name;
    std::vector<std::string> contents;  // one stream each; none = no /Contents
    std::string entries;                // more of the page dictionary
    bool paints;
    bool ink;  // what the render shows
};

void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page in Helvetica, its content streams from object 5 on, an image X1 and
// a shading Sh1 for the cases that draw them.
std::string Document(const PaintCase& c) {
    std::string contents;
    for (size_t i = 0; i < c.contents.size(); ++i) contents += std::to_string(7 + i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> "
        "/XObject << /X1 5 0 R >> /Shading << /Sh1 6 0 R >> >> " +
            (c.contents.empty() ? std::string() : "/Contents [" + contents + "] ") + c.entries + " >>",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\n\x10\nendstream",
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >>",
    };
    for (const std::string& data : c.contents) objects.push_back(Stream(data));
    return pmtest::AssemblePdf(objects);
}

class PagePaint : public testing::TestWithParam<PaintCase> {};

TEST_P(PagePaint, OnlyPagesThatCannotLeaveInkAreNotRendered) {
    RoutePopplerMessages();
    const std::string pdf = Document(GetParam());
    std::vector<char> bytes(pdf.begin(), pdf.end());
    PDFDoc doc(new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)));
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(PageMayPaint(doc, 1), GetParam().paints);
    // What is taken to paint nothing renders without ink indeed.
    std::unique_ptr<poppler::document> rendering(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(rendering);
    std::unique_ptr<poppler::page> page(rendering->create_page(0));
    ASSERT_TRUE(page);
    EXPECT_EQ(HasInk(*page), GetParam().ink);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagePaint,
    testing::Values(
        PaintCase{"no_contents", {}, "", false, false}, PaintCase{"empty_stream", {""}, "", false, false},
        // A blank page as TeX writes it.
        PaintCase{"state_only", {"1 0 0 1 90 733.948 cm\n0 0 0 rg 0 0 0 RG\n1 0 0 1 432 0 cm\n"}, "", false, false},
        PaintCase{"path_never_painted", {"q 10 10 m 190 190 l 10 10 100 100 re W n Q"}, "", false, false},
        PaintCase{"text_object_without_text", {"BT /F1 48 Tf 20 80 Td 2 Tr ET"}, "", false, false},
        PaintCase{"empty_annotations", {"q Q"}, "/Annots []", false, false},
        PaintCase{"stroke", {"0 g 8 w 10 10 m 190 190 l S"}, "", true, true},
        PaintCase{"fill", {"0 g 10 10 180 180 re f"}, "", true, true},
        PaintCase{"fill_in_second_stream", {"0 g 10 10 180 180 re", "f"}, "", true, true},
        PaintCase{"text", {"BT /F1 48 Tf 20 80 Td (Ink) Tj ET"}, "", true, true},
        PaintCase{"invisible_text", {"BT /F1 48 Tf 3 Tr 20 80 Td (Ink) Tj ET"}, "", true, false},
        PaintCase{"image", {"q 180 0 0 180 10 10 cm /X1 Do Q"}, "", true, true},
        PaintCase{"inline_image", {"q 180 0 0 180 10 10 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x10 EI Q"}, "", true, true},
        PaintCase{"shading", {"/Sh1 sh"}, "", true, true},
        PaintCase{"unknown_operator", {"1 2 frobnicate"}, "", true, false},
        PaintCase{"annotation",
                  {""},
                  "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 190 190] /C [0 0 0] "
                  "/BS << /W 8 >> >>]",
                  true,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
