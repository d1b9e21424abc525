// A page that is one picture is looked at and read from the picture, decoded
// here: which pages are such pages, that the decoded grey is the picture's own
// in every PNG filter and depth img2pdf passes on, and that the look at it
// sees what the look at a render sees.
#include "pagemill/Extract.h"
#include "pagemill/OcrPicture.h"
#include "pagemill/OcrTriage.h"
#include "pagemill/PageInk.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace pagemill;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// A failed ASSERT returns only from this function, not from the test that called it, so the test
// runs on and fails again at whatever needed the file. The command's own output is thrown away;
// the command line in the message is what is left to rerun by hand. The text goes through the
// shell, so parentheses and percent expressions in the arguments below need the quoting a shell
// would want.
void Shell(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// poppler's core over a file, as the engine opens it.
struct CoreDocument {
    // MemStream reads from this buffer and does not own it. Declared before doc, the bytes are
    // filled first and destroyed last; swapping the two members would leave the document pointing
    // at freed memory.
    std::string bytes;
    std::unique_ptr<PDFDoc> doc;

    explicit CoreDocument(const std::string& path) : bytes(ReadFile(path)) {
        // Has to come before the PDFDoc is built, since the core consults its global parameters
        // while parsing.
        RoutePopplerMessages();  // sets up poppler's global parameters
        doc = std::make_unique<PDFDoc>(
            new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)));
        // A constructor cannot hold a fatal gtest assertion, so a bad file is thrown, which gtest
        // reports as a failure of the running test.
        if (!doc->isOk()) throw std::runtime_error("poppler cannot open " + path);
    }
    // The core counts pages from 1, while poppler's C++ front end counts from 0. The page belongs
    // to doc and must not be deleted or outlive it.
    Page* page() { return doc->getPage(1); }
};

// A letter page of these contents, with an 8 x 8 grey picture Im1 and a font F1.
std::string PicturePage(const TempDir& dir, const std::string& contents) {
    // One byte a pixel and no filter on the stream, so 0x80 is exactly the level every decoded
    // pixel must have.
    const std::string pixels(64, '\x80');
    // Position in this list is the object number: the references inside count the catalog as 1,
    // the page tree as 2, the page as 3, its contents as 4, the picture as 5 and the font as 6.
    // Inserting an entry means renumbering the references after it.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> "
        "/Font << /F1 6 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 64 >>\nstream\n" +
            pixels + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    // The name is the same on each call, so a later page replaces an earlier one. A CoreDocument
    // has already read its file into memory and is not disturbed.
    const std::string pdf = dir / "picture.pdf";
    WriteFile(pdf, pmtest::AssemblePdf(objects));
    return pdf;
}

// The grey levels of an image file, as ImageMagick reads it (8 bits a sample).
std::vector<int> GreyOf(const TempDir& dir, const std::string& image, bool colour) {
    const std::string out = dir / "levels.txt";
    // Luma as poppler weighs colours into grey.
    const std::string grey = colour ? " -fx '0.3*r+0.59*g+0.11*b'" : "";
    // With -compress none the PGM is written as decimal text, which is why the levels can be read
    // with >> below. For colour, -fx first makes the three channels equal, so the step to grey has
    // no weights of its own left to apply.
    Shell("convert " + image + grey + " -colorspace gray -depth 8 -compress none pgm:" + out);
    std::istringstream in(ReadFile(out));
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Widened before the multiplication, so that the product is not computed in int.
    std::vector<int> levels(static_cast<std::size_t>(width) * height);
    for (int& v : levels) in >> v;
    return levels;
}

// One page, the image at dpi.
std::string ImagePdf(const TempDir& dir, const std::string& image, int dpi) {
    const std::string pdf = dir / "image.pdf";
    // The resolution fixes the printed size: 97 pixels at 100 dpi become 69.84 points, and a
    // decoder that works back from points to pixels should find 100 dpi again.
    Shell("img2pdf --imgsize " + std::to_string(dpi) + "dpix" + std::to_string(dpi) + "dpi " + image + " -o " + pdf);
    return pdf;
}

// Rows of samples (bpp bytes a pixel) as PNG's predictor writes them, the
// filter of row y being y % 5: each of None, Sub, Up, Average and Paeth.
std::string PngPredicted(const std::vector<std::string>& rows, int bpp) {
    // The row above the first counts as zeros, as the PNG filters define it. The rows must not be
    // empty and must all have the first one's length, because above is indexed with each row's
    // positions.
    std::string out, above(rows.front().size(), '\0');
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::string& row = rows[y];
        const int filter = static_cast<int>(y % 5);
        out += static_cast<char>(filter);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The filters work on bytes, not samples: the left neighbour is the same byte of the
            // previous pixel, bpp bytes back, and zero inside the first pixel. In 16-bit RGB, bpp
            // is 6, so byte 7 is predicted from byte 1.
            const int a = i >= static_cast<std::size_t>(bpp) ? static_cast<unsigned char>(row[i - bpp]) : 0;
            const int b = static_cast<unsigned char>(above[i]);
            const int c = i >= static_cast<std::size_t>(bpp) ? static_cast<unsigned char>(above[i - bpp]) : 0;
            // Paeth takes whichever neighbour lies closest to a + b - c, ties going to a, then b.
            // With a = 10, b = 20 and c = 12, p is 18 and the distances are 8, 2 and 6, so b is
            // the prediction. The order of the comparisons is part of the format; a decoder breaks
            // ties the same way.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            // The sum for Average is taken in int, so it does not wrap at 256 before being halved,
            // and the half is dropped.
            const std::array<int, 5> predicted{0, a, b, (a + b) / 2, paeth};
            // The difference is kept modulo 256: a byte of 5 predicted as 250 gives -245, stored
            // as 11, and the decoder's 11 + 250 = 261 wraps back to 5.
            out += static_cast<char>(static_cast<unsigned char>(row[i]) - predicted[filter]);
        }
        // The unfiltered row is kept, because a decoder predicts from the bytes it has restored,
        // not from the differences.
        above = row;
    }
    return out;
}

// A page that is one Flate picture of 8- or 16-bit samples, in PNG's predictor.
std::string PredictedPicturePdf(const TempDir& dir, const std::vector<std::string>& rows, int width, int colours,
                                int bits) {
    // Bytes a pixel: 1 or 3 at 8 bits, 2 or 6 at 16. Depths under 8 would come out as 0 here, so
    // they cannot be made with this function.
    const std::string predicted = PngPredicted(rows, bits / 8 * colours);
    // Starts as the worst case zlib can need; compress then overwrites it with the length actually
    // written. The resize must follow, since the stream's /Length is taken from data.size().
    uLongf size = compressBound(predicted.size());
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(predicted.data()),
             predicted.size());
    data.resize(size);
    const std::string w = std::to_string(width), h = std::to_string(rows.size()), n = std::to_string(colours);
    // Drawn a point a pixel: decoded at its own size.
    const std::string contents = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q";
    // Predictor 15 says that each row names its own filter in its leading byte, which is what lets
    // the five filters share one picture. Colors, BitsPerComponent and Columns have to match the
    // rows, as the decoder derives the row length and the distance to the left neighbour from
    // them.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h + " /ColorSpace /Device" +
            (colours == 3 ? "RGB" : "Gray") + " /BitsPerComponent " + std::to_string(bits) +
            " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " + n + " /BitsPerComponent " +
            std::to_string(bits) + " /Columns " + w + " >> /Length " + std::to_string(data.size()) + " >>\nstream\n" +
            data + "\nendstream"};
    const std::string pdf = dir / "picture16.pdf";
    WriteFile(pdf, pmtest::AssemblePdf(objects));
    return pdf;
}

}  // namespace

// Upright, unclipped and alone: anything else is rendered.
TEST(OcrPicture, OnlyAPictureAloneUprightAndWholeIsTakenFromTheDocument) {
    TempDir dir;
    // The first three pages are accepted, and their sizes are what the matrices amount to: an
    // offset changes nothing, and nested scales multiply, 2 x 150 giving 300. The next four fail
    // by how the picture is placed. The last four fail by what is painted: a second picture, a
    // filled box, text, or no picture at all.
    const struct {
        const char* contents;
        double width, height;  // 0: no picture
    } cases[] = {
        {"q 576 0 0 576 0 0 cm /Im1 Do Q", 576, 576},
        {"q 400 0 0 400 100 100 cm /Im1 Do Q", 400, 400},
        {"q 2 0 0 2 0 0 cm q 150 0 0 150 10 10 cm /Im1 Do Q Q", 300, 300},
        {"q 0 792 -612 0 612 0 cm /Im1 Do Q", 0, 0},                  // turned
        {"q 612 0 0 -792 0 792 cm /Im1 Do Q", 0, 0},                  // upside down
        {"q 0 0 300 300 re W n 612 0 0 792 0 0 cm /Im1 Do Q", 0, 0},  // clipped
        {"q 900 0 0 900 0 0 cm /Im1 Do Q", 0, 0},                     // beyond the page
        {"q 300 0 0 300 0 0 cm /Im1 Do Q q 300 0 0 300 300 0 cm /Im1 Do Q", 0, 0},
        {"q 612 0 0 792 0 0 cm /Im1 Do Q 0 0 10 10 re f", 0, 0},
        {"BT /F1 12 Tf 72 72 Td (x) Tj ET q 612 0 0 792 0 0 cm /Im1 Do Q", 0, 0},
        {"0 0 612 792 re f", 0, 0},
    };
    for (const auto& c : cases) {
        CoreDocument core(PicturePage(dir, c.contents));
        const std::optional<PagePicture> picture = OnlyPicture(*core.doc, core.page());
        ASSERT_EQ(picture.has_value(), c.width > 0) << c.contents;
        if (!picture) continue;
        EXPECT_NEAR(picture->width, c.width, 1e-6) << c.contents;
        EXPECT_NEAR(picture->height, c.height, 1e-6) << c.contents;
        // Eight pixels across 576 points are 1 dpi, far below the 300 asked for. The result must
        // still be 8 x 8: the resolution is a ceiling, and a coarse picture is not enlarged to
        // reach it.
        const std::optional<GreyImage> grey = DecodePicture(*core.doc, *core.page(), *picture, 300);
        ASSERT_TRUE(grey) << c.contents;
        EXPECT_EQ(grey->width, 8);
        EXPECT_EQ(grey->pixels, std::vector<unsigned char>(64, 0x80)) << c.contents;
    }
}

// Each PNG row filter, depth and colour type comes out as the picture's grey.
TEST(OcrPicture, PicturesDecodeToTheirOwnGrey) {
    TempDir dir;
    // The seed makes the noise the same on each run. The odd sizes matter: a black and white row
    // of 97 pixels fills 12 bytes and one bit of a thirteenth, so padding read as pixels would
    // show, and halving does not come out even.
    const std::string noise = "-size 97x61 -seed 5 plasma:fractal -depth 8";
    const struct {
        const char* name;
        std::string made;  // ImageMagick's arguments
        bool colour;
        // The largest difference allowed at any one pixel, in grey levels. It is 0 where 8-bit or
        // 1-bit grey is stored without loss, and above it where colours are weighed, 16 bits are
        // reduced or JPEG is decoded.
        int tolerance;
        // Rows that leave this out are PNG. It is also the file's extension, from which
        // ImageMagick chooses the format to write.
        const char* type = "png";
    } cases[] = {
        {"grey, no filter", noise + " -colorspace gray -define png:compression-filter=0", false, 0},
        {"grey, sub", noise + " -colorspace gray -define png:compression-filter=1", false, 0},
        {"grey, up", noise + " -colorspace gray -define png:compression-filter=2", false, 0},
        {"grey, average", noise + " -colorspace gray -define png:compression-filter=3", false, 0},
        {"grey, Paeth", noise + " -colorspace gray -define png:compression-filter=4", false, 0},
        {"colour, Paeth", noise + " -define png:compression-filter=4", true, 2},
        {"grey, 16 bits", noise + " -colorspace gray -depth 16 -define png:compression-filter=4", false, 1},
        {"black and white",
         noise + " -colorspace gray -threshold 50% -define png:bit-depth=1 "
                 "-define png:color-type=0",
         false, 0},
        {"palette", noise + " -colors 16 -type palette", true, 2},
        {"JPEG, grey", noise + " -colorspace gray -quality 90", false, 3, "jpg"},
        // Grey from luma, not from the colours decoded: a few levels off.
        {"JPEG, colour", noise + " -quality 90", true, 6, "jpg"},
    };
    for (const auto& c : cases) {
        const std::string image = dir / (std::string("picture.") + c.type);
        Shell("convert " + c.made + " " + image);
        CoreDocument core(ImagePdf(dir, image, 100));
        const std::optional<PagePicture> picture = OnlyPicture(*core.doc, core.page());
        ASSERT_TRUE(picture) << c.name;
        const std::optional<GreyImage> grey = DecodePicture(*core.doc, *core.page(), *picture, 300);
        ASSERT_TRUE(grey) << c.name;
        EXPECT_NEAR(grey->dpi, 100, 0.5) << c.name;
        const std::vector<int> expected = GreyOf(dir, image, c.colour);
        ASSERT_EQ(grey->pixels.size(), expected.size()) << c.name;
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(grey->pixels[i] - expected[i]));
        EXPECT_LE(worst, c.tolerance) << c.name;

        // At half the resolution, each pixel is the mean of the ones it covers.
        const std::optional<GreyImage> half = DecodePicture(*core.doc, *core.page(), *picture, 50);
        ASSERT_TRUE(half) << c.name;
        // Half of 97 x 61 is 48.5 x 30.5, and the part pixels at the edges are kept, giving 49 x
        // 31.
        EXPECT_EQ(half->width, 49);
        EXPECT_EQ(half->height, 31);
        const auto at = [&](int x, int y) { return static_cast<double>(grey->pixels[y * grey->width + x]); };
        const double mean = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4;
        // The extra level is for rounding the mean to a whole number, on top of what the full-size
        // decoding may already be off by.
        EXPECT_NEAR(half->pixels[0], mean, c.tolerance + 1) << c.name;
    }
}

// Every PNG filter, PNG's predictor written here (ImageMagick writes only
// unfiltered rows for these pictures): the grey is the samples' own, and a
// 16-bit sample's high byte, whatever its low byte.
TEST(OcrPicture, PredictedSamplesDecodeToTheirGreyInEveryFilter) {
    TempDir dir;
    constexpr int kWidth = 37, kHeight = 20;
    for (const int bits : {8, 16}) {
        for (const int colours : {1, 3}) {
            std::vector<std::string> rows;
            std::vector<int> expected;
            for (int y = 0; y < kHeight; ++y) {
                std::string row;
                for (int x = 0; x < kWidth; ++x) {
                    double grey = 0;
                    for (int k = 0; k < colours; ++k) {
                        // The step differs by column, row and colour, and x * y keeps rows from
                        // being mere shifts of each other, so a wrong neighbour or a swapped
                        // channel shows. At x = 1, y = 1, k = 0 the high byte is 91 and the low
                        // byte 18.
                        const int high = (x * 37 + y * 53 + k * 91 + x * y) % 256, low = (x * 11 + y * 7 + k) % 256;
                        row += static_cast<char>(high);
                        // PDF stores 16-bit samples high byte first. The low byte never enters the
                        // expected grey.
                        if (bits == 16) row += static_cast<char>(low);
                        grey += colours == 1 ? high : std::array<double, 3>{0.3, 0.59, 0.11}[k] * high;
                    }
                    // The fraction is cut off: highs of 100, 200 and 50 weigh 30 + 118 + 5.5 =
                    // 153.5 and are expected as 153. A decoder that rounds may say 154, hence the
                    // one level allowed for three colours below.
                    expected.push_back(static_cast<int>(grey));
                }
                rows.push_back(row);
            }
            const std::string name = std::to_string(bits) + " bits, " + std::to_string(colours) + " colours";
            CoreDocument core(PredictedPicturePdf(dir, rows, kWidth, colours, bits));
            const std::optional<PagePicture> picture = OnlyPicture(*core.doc, core.page());
            ASSERT_TRUE(picture) << name;
            const std::optional<GreyImage> grey = DecodePicture(*core.doc, *core.page(), *picture, 300);
            ASSERT_TRUE(grey) << name;
            ASSERT_EQ(grey->pixels.size(), expected.size()) << name;
            int worst = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(grey->pixels[i] - expected[i]));
            EXPECT_LE(worst, colours == 1 ? 0 : 1) << name;
        }
    }
}

// The look at the decoded picture sees what the look at a render of the page sees.
TEST(OcrPicture, TheLookAtThePictureIsTheLookAtTheRender) {
    TempDir dir;
    const struct {
        const char* name;
        std::string made;
        // Sets the page size: the print, 2550 pixels at 300 dpi, is 612 points wide, a letter
        // page's width; the photograph, 1600 at 150, is 768.
        int dpi;
    } cases[] = {
        {"print",
         "-size 2550x1200 -density 300 xc:white -font DejaVu-Sans -fill black -pointsize 11 "
         "-annotate +300+300 'the printer waits for the whole document to arrive' "
         "-annotate +300+380 'every chapter has its own figures and its own tables' "
         "-annotate +300+460 'so the reader turns the pages one after another'",
         300},
        {"photograph", "-size 1600x1200 -seed 3 plasma:fractal -blur 0x2", 150},
    };
    for (const auto& c : cases) {
        const std::string image = dir / "picture.png";
        Shell("convert " + c.made + " -colorspace gray " + image);
        const std::string pdf = ImagePdf(dir, image, c.dpi);
        CoreDocument core(pdf);
        const std::optional<PagePicture> picture = OnlyPicture(*core.doc, core.page());
        ASSERT_TRUE(picture) << c.name;
        const std::optional<GreyImage> grey = DecodePicture(*core.doc, *core.page(), *picture, 300);
        ASSERT_TRUE(grey) << c.name;
        const PageLook decoded = LookAtPicture(*grey, picture->width, picture->height);
        // The same file is opened a second time through the C++ front end, whose page LookAt
        // takes. The document is declared before the page, so the page is released first.
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        const PageLook rendered = LookAt(*page);
        // The verdict has to be identical; the measurements behind it only have to be close, since
        // a render resamples the picture.
        EXPECT_EQ(decoded.writing(), rendered.writing())
            << c.name << ": " << decoded.describe() << " against " << rendered.describe();
        EXPECT_NEAR(decoded.darkShare, rendered.darkShare, 0.05) << c.name;
        // The added 2 keeps small counts from failing on a single mark: 100 rendered marks allow
        // 88 to 112, and none still allows two.
        EXPECT_NEAR(decoded.marks, rendered.marks, 0.1 * rendered.marks + 2) << c.name;
        EXPECT_NEAR(decoded.markPoints, rendered.markPoints, 0.15 * rendered.markPoints) << c.name;
    }
}

// At an eighth of a colour JPEG, a photograph in many colours is told from
// print on paper of one colour and from print beside a colour picture.
TEST(OcrPicture, ManyColoursAreAPhotographsNotPapers) {
    TempDir dir;
    // Black on white would otherwise be reduced to grey; TrueColor keeps three channels, so that
    // the paper or picture composited on it keeps its colours.
    const std::string print =
        "-size 1275x1650 xc:white -font DejaVu-Sans -fill black -pointsize 11 -density 150 "
        "-annotate +150+150 'the printer waits for the whole document to arrive' "
        "-annotate +150+190 'every chapter has its own figures and its own tables' -colorspace sRGB -type TrueColor";
    const struct {
        const char* name;
        std::string made;
        // The false rows each lack something different. Pink paper and the blue gradient are
        // coloured all over but in nearly one hue; the picture beside the print has many hues but
        // covers only 600 x 700 of 1275 x 1650 pixels, about a fifth of the page.
        bool many;
    } cases[] = {
        {"photograph", "-size 1275x1650 -seed 3 plasma:fractal -blur 0x2", true},
        {"shapes in colour",
         "-size 1275x1650 gradient:skyblue-darkgreen -fill red -draw 'circle 300,300 300,600' "
         "-fill yellow -draw 'circle 900,1200 900,1500' -fill purple -draw 'circle 800,500 800,700'",
         true},
        {"pink paper", print + " \\( +clone -fill 'rgb(255,200,210)' -colorize 100 \\) -compose multiply -composite",
         false},
        {"a picture beside the print",
         print + " \\( -size 600x700 -seed 4 plasma:fractal \\) -geometry +600+800 -composite", false},
        {"one hue", "-size 1275x1650 gradient:skyblue-navy", false},
    };
    for (const auto& c : cases) {
        const std::string image = dir / "picture.jpg";
        Shell("convert " + c.made + " -quality 80 " + image);
        CoreDocument core(ImagePdf(dir, image, 150));
        const std::optional<PagePicture> picture = OnlyPicture(*core.doc, core.page());
        ASSERT_TRUE(picture) << c.name;
        const std::optional<PictureColours> colours = ColoursOf(*core.doc, *picture);
        ASSERT_TRUE(colours) << c.name;
        EXPECT_EQ(colours->manyColours(), c.many)
            << c.name << ": " << colours->coloured << " coloured, hues agreeing " << colours->hueAgreement;
    }
    // Grey JPEG data has no colours to tell.
    Shell("convert -size 200x200 -seed 3 plasma:fractal -colorspace gray -quality 80 " + (dir / "grey.jpg"));
    CoreDocument grey(ImagePdf(dir, dir / "grey.jpg", 150));
    const std::optional<PagePicture> picture = OnlyPicture(*grey.doc, grey.page());
    ASSERT_TRUE(picture);
    // The answer is an empty optional, not a PictureColours with nothing coloured, so callers can
    // tell "no colours to look at" from "few colours found".
    EXPECT_FALSE(ColoursOf(*grey.doc, *picture));
}

TEST(OcrPicture, EnlargedKeepsItsCornersAndGrowsByTheScale) {
    // Two rows of two: black, white, then white, black.
    const unsigned char pixels[] = {0, 255, 255, 0};
    // From 100 to 300 dpi the scale is 3, so 2 x 2 becomes 6 x 6. Index 5 is then the top right
    // corner and 35, which is 5 * 6 + 5, the bottom right.
    const GreyImage big = Enlarged(pixels, 2, 2, 2, 100, 300);
    EXPECT_EQ(big.width, 6);
    EXPECT_EQ(big.height, 6);
    EXPECT_NEAR(big.dpi, 300, 1e-9);
    EXPECT_EQ(big.pixels[0], 0);
    EXPECT_EQ(big.pixels[5], 255);
    EXPECT_EQ(big.pixels[35], 0);
    // Copying the nearest pixel would leave exactly 0 here, so this also checks that levels are
    // blended.
    EXPECT_GT(big.pixels[2], 0);  // between the two, a level between
    EXPECT_LT(big.pixels[2], 255);
}
