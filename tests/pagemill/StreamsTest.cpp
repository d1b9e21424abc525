// Streams inflated before poppler reads a page: what is put in place and what
// is left to poppler, and the text, which stays pdftotext's byte for byte.
#include "pagemill/Extract.h"
#include "pagemill/PageMill.h"
#include "pagemill/Streams.h"
#include "tests/pagemill/Corpus.h"

#include <gtest/gtest.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace pagemill;
using pmtest::Corpus;
using vbk::test::FileExists;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// Table cases print as their names.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case types. The constraint keeps the template away from types that have no name member.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The result is in zlib format, a header, the deflate data and an Adler-32 sum, which is what
// /FlateDecode expects. A test compares a stream's length with a second call on the same text, so
// equal input has to give equal output.
std::string Deflate(const std::string& data) {
    // size goes in as the room available and comes back as the length written. compressBound is
    // the worst case, so the buffer cannot be too small.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
                  9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // Without this cut the unused zero bytes of the buffer would be counted in /Length and written
    // into the stream.
    out.resize(size);
    return out;
}

// The length covers the data alone; the line feed before endstream is not part of it. The
// dictionary entries may be empty, which gives an unfiltered stream.
std::string StreamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document of the objects given, numbered from 1 (the catalog), with its
// cross-reference table; the entry of object misplaced (if any) is 7 bytes off.
std::string Assemble(const std::vector<std::string>& objects, size_t misplaced = 0) {
    // These two lines are 15 bytes, 9 and 6, so object 1 starts at offset 15. The bytes above 127
    // mark the file as binary.
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that the offset points at the first digit of its
        // "N 0 obj" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // One entry more than there are objects, because entry 0 is the head of the list of free
    // objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Each entry has to be exactly 20 bytes, line end included, since readers find an entry by
        // multiplying: 10 digits, blank, 5 digits, blank, n, blank, line feed. Objects count from
        // 1, so the default misplaced of 0 matches none of them.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[i] + (i + 1 == misplaced ? 7 : 0));
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// The two lines stand at heights 720 and 600, the form's below the page's, so text that one of the
// streams fails to deliver shows up as a line that is absent.
constexpr const char* kPageText = "BT /F1 12 Tf 72 720 Td (Text of the page itself) Tj ET\n";
constexpr const char* kFormText = "BT /F1 12 Tf 72 600 Td (Text drawn by a form) Tj ET\n";

// One page in Courier whose content stream (object 5) is the bytes given under
// the dictionary entries given, drawing form X1 (object 6, deflated).
std::string OnePage(const std::string& contentDict, const std::string& content, size_t misplaced = 0) {
    // The order of the list below sets the object numbers that the strings refer to: 1 catalog, 2
    // page tree, 3 font, 4 page, 5 content, 6 form. Inserting an object means renumbering the
    // references and the numbers the tests fetch.
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
    return Assemble(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            font,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
            "/XObject << /X1 6 0 R >> >> /Contents 5 0 R >>",
            StreamObject(contentDict, content),
            StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                         "/Filter /FlateDecode",
                         Deflate(kFormText)),
        },
        misplaced);
}

// Shows the page's own line and then draws the form, so both lines come out only if both streams
// are decoded.
const std::string kContent = std::string(kPageText) + "/X1 Do\n";

// The page's contents and its forms referred to twice, the second time with
// generation 1, which the table does not hold: poppler reads nothing there.
std::string PageReferringTwice(bool contentsTwice) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
    // The resources below name 6 1 R in either variant, so the form is referred to twice in both
    // documents. The flag decides whether the contents are as well; if not, the page draws X2 too.
    const std::string content = contentsTwice ? kContent : kContent + "/X2 Do\n";
    return Assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        font,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        "/XObject << /X1 6 0 R /X2 6 1 R >> >> /Contents [5 0 R" +
            std::string(contentsTwice ? " 5 1 R" : "") + "] >>",
        StreamObject("/Filter /FlateDecode", Deflate(content)),
        StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                     "/Filter /FlateDecode",
                     Deflate(kFormText)),
    });
}

// PNG "no prediction" rows of 8 bytes: a decoder that ignores the parameters
// reads a zero byte before every eighth one.
std::string PngRows(const std::string& data) {
    std::string rows;
    // The leading zero is the row's PNG filter type, None. Rows of 8 bytes go with the /Columns 8
    // of the fixture, and the last one may be short: the 62 bytes of kContent become 7 full rows
    // and one of 6, 70 bytes in all.
    for (size_t i = 0; i < data.size(); i += 8) rows += '\0' + data.substr(i, 8);
    return rows;
}

std::string HexOf(const std::string& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    // Unsigned, because a negative char shifted right would index before the digits. The letter B,
    // 0x42, gives "42".
    for (unsigned char c : data) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The > is the end-of-data mark of /ASCIIHexDecode.
    return hex + ">";
}

// Each string is the path of a document in dir. A path stays empty when the tools that make the
// document are not installed, and the tests that need it then skip.
struct Fixtures {
    TempDir dir;
    std::string form, formMisplaced, truncated, badChecksum, predictor, filterChain, damaged;
    std::string contentsTwice, formTwice;  // referred to with another generation too
    std::string plainCopy, columnsCopy, manyCopy, encryptedCopy, typeOne;

    Fixtures() {
        const auto write = [&](const char* name, const std::string& bytes) {
            WriteFile(dir / name, bytes);
            return dir / name;
        };
        const std::string deflatedContent = Deflate(kContent);
        form = write("form.pdf", OnePage("/Filter /FlateDecode", deflatedContent));
        // poppler finds the form only by rebuilding the table while it draws the page.
        formMisplaced = write("form-misplaced.pdf", OnePage("/Filter /FlateDecode", deflatedContent, 6));
        // Half the data: poppler gives what it can inflate.
        truncated = write("truncated.pdf",
                          OnePage("/Filter /FlateDecode", deflatedContent.substr(0, deflatedContent.size() / 2)));
        // poppler does not check the Adler-32 sum; libdeflate refuses the data.
        std::string wrongSum = deflatedContent;
        // The sum is the last four bytes of the zlib data. The XOR with a nonzero value makes sure
        // the last byte differs, while the deflate data before it stays intact.
        wrongSum.back() = static_cast<char>(wrongSum.back() ^ 0x5A);
        badChecksum = write("bad-checksum.pdf", OnePage("/Filter /FlateDecode", wrongSum));
        predictor = write("predictor.pdf", OnePage("/Filter /FlateDecode /DecodeParms << /Predictor 10 /Columns 8 >>",
                                                   Deflate(PngRows(kContent))));
        // Filters are listed in the order in which a reader applies them, so the data is built the
        // other way round: hex digits first, then deflated.
        filterChain =
            write("filter-chain.pdf", OnePage("/Filter [/FlateDecode /ASCIIHexDecode]", Deflate(HexOf(kContent))));
        // Every object 7 bytes off where the table says: poppler rebuilds the table.
        std::string off = OnePage("/Filter /FlateDecode", deflatedContent);
        // The inserted comment line is 7 bytes long and stands before object 1, so the table says
        // 15 where the object is at 22. The startxref offset is out by the same 7 bytes.
        off.insert(off.find("1 0 obj"), "%moved\n");
        damaged = write("damaged.pdf", off);
        contentsTwice = write("contents-twice.pdf", PageReferringTwice(true));
        formTwice = write("form-twice.pdf", PageReferringTwice(false));

        const Corpus& c = Corpus::get();
        if (FileExists("/usr/bin/qpdf")) {
            // Streams deflated, objects in object streams, as most writers make them.
            const auto pack = [&](const std::string& in, const char* name, std::vector<std::string> extra = {}) {
                // Options come first, then the input and the output, so extra is inserted before
                // the file names.
                std::vector<std::string> argv{"/usr/bin/qpdf", "--compress-streams=y", "--object-streams=generate"};
                argv.insert(argv.end(), extra.begin(), extra.end());
                argv.push_back(in);
                argv.push_back(dir / name);
                // Any nonzero exit code stops the fixtures, also the one qpdf gives for warnings
                // alone.
                if (vbk::test::RunProgram(argv).exitCode != 0) throw std::runtime_error("qpdf failed on " + in);
                return dir / name;
            };
            plainCopy = pack(c.plain, "plain.pdf");
            columnsCopy = pack(c.twoColumns, "columns.pdf");
            manyCopy = pack(c.manyPages, "many.pdf");
            // The user password comes before the owner password, then the key length in bits; the
            // -- ends the encryption options. The same two passwords are written into CoreDocument
            // and SameText.
            encryptedCopy = pack(c.plain, "encrypted.pdf", {"--encrypt", "upw", "opw", "256", "--"});
        }
        // Two pages in an embedded Type 1 font, which poppler reads for every page.
        const std::string t1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
        if (FileExists("/usr/bin/mutool") && FileExists("/usr/bin/qpdf") && FileExists(t1)) {
            std::vector<std::string> argv{"/usr/bin/mutool", "create", "-o", dir / "type1-raw.pdf"};
            for (const char* text : {"First page in Nimbus Roman", "Second page, same font"}) {
                // The growing argument list gives each page its own file name: it holds 4 entries
                // before the first page and 5 before the second, so the files are page4.txt and
                // page5.txt.
                const std::string page = dir / (std::string("page") + std::to_string(argv.size()) + ".txt");
                // mutool create reads the lines starting with %% as instructions: the page size,
                // and the font file to embed under the name F1. The rest is the page's content
                // stream.
                WriteFile(page, "%%MediaBox 0 0 612 792\n%%Font F1 " + t1 + "\nBT /F1 14 Tf 72 720 Td (" + text +
                                    ") Tj ET\n");
                argv.push_back(page);
            }
            // A failure here leaves typeOne empty, so its tests skip, where a failing pack throws.
            if (vbk::test::RunProgram(argv).exitCode == 0 &&
                vbk::test::RunProgram({"/usr/bin/qpdf", "--compress-streams=y", "--object-streams=generate",
                                       dir / "type1-raw.pdf", dir / "type1.pdf"})
                        .exitCode == 0)
                typeOne = dir / "type1.pdf";
        }
    }
};

const Fixtures& F() {
    // Built at the first call, while tests run, and then shared by all of them. The table cases
    // therefore hold pointers to members and not paths: they are created at registration, before
    // there are any files.
    static const Fixtures fixtures;
    return fixtures;
}

// poppler's core as the engine drives it, over one of the fixtures.
struct CoreDocument {
    // The MemStream reads this buffer in place, so it has to outlive doc. Members are destroyed in
    // reverse order, which is why it is declared first.
    std::vector<char> bytes;
    std::unique_ptr<PDFDoc> doc;
    // Handed by reference to each PageStreams; the font test gives one to two documents. In the
    // tests the PageStreams is declared after its CoreDocument and so is gone before it.
    SharedStreams shared;

    explicit CoreDocument(const std::string& path) {
        RoutePopplerMessages();  // sets up poppler's global parameters
        const std::string data = ReadFile(path);
        bytes.assign(data.begin(), data.end());
        // PDFDoc takes over the stream passed as a bare pointer. The owner password comes before
        // the user password, and both are given for every document, encrypted or not.
        doc = std::make_unique<PDFDoc>(
            new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)),
            std::optional<GooString>(std::in_place, "opw"), std::optional<GooString>(std::in_place, "upw"));
        if (!doc->isOk()) throw std::runtime_error("poppler cannot open " + path);
    }
    Object fetch(int num) { return doc->getXRef()->fetch(num, 0); }
};

// The stream's data as poppler decodes it.
std::string StreamBytes(Object& stream) {
    std::string bytes;
    // An object that is not a stream also gives an empty string, so a test that expects empty data
    // has to check isStream first.
    if (stream.isStream()) stream.getStream()->fillString(bytes);
    return bytes;
}

// The object has to be a stream. A single filter gives its name and an array gives "other". Only
// the full key Filter is looked up, not the short /F.
std::string FilterOf(Object& stream) {
    Object filter = stream.streamGetDict()->lookup("Filter");
    return filter.isName() ? filter.getName() : filter.isNull() ? "none" : "other";
}

// ---- what is put in place --------------------------------------------------------

TEST(PageStreams, PutsThePagesStreamsInflatedInPlaceUntilRestored) {
    CoreDocument d(F().form);
    PageStreams streams(*d.doc, d.shared);
    streams.prepare(1);
    EXPECT_EQ(streams.replaced(), 2);  // the content stream and the form it draws
    // Fetched after prepare, since the cross-reference table is where the inflated streams are
    // put. After restore the object is fetched again for the same reason.
    Object content = d.fetch(5), form = d.fetch(6);
    ASSERT_TRUE(content.isStream());
    EXPECT_EQ(FilterOf(content), "none");
    EXPECT_EQ(StreamBytes(content), kContent);
    EXPECT_EQ(FilterOf(form), "none");
    EXPECT_EQ(StreamBytes(form), kFormText);
    streams.restore();
    Object again = d.fetch(5);
    EXPECT_EQ(FilterOf(again), "FlateDecode");
    // The base stream is the data before any filter, so its length is that of the deflated bytes
    // in the file.
    EXPECT_EQ(again.getStream()->getBaseStream()->getLength(), static_cast<Goffset>(Deflate(kContent).size()));
    // Nothing is left marked as changed: poppler repairs a damaged table only then.
    EXPECT_FALSE(d.doc->getXRef()->getEntry(5)->getFlag(XRefEntry::Updated));
}

struct LeftCase {
    const char* name;
    // A pointer to a member, applied to F() inside the test, so that registering the cases does
    // not build the fixtures.
    std::string Fixtures::*file;
};

class LeftToPoppler : public testing::TestWithParam<LeftCase> {};

TEST_P(LeftToPoppler, ContentThatInflatingAloneDoesNotGive) {
    CoreDocument d(F().*GetParam().file);
    PageStreams streams(*d.doc, d.shared);
    streams.prepare(1);
    // One stream that cannot be replaced does not hold back the others of the page.
    EXPECT_EQ(streams.replaced(), 1);  // only the form
    Object content = d.fetch(5);
    // FilterOf gives "FlateDecode" for three of the cases and "other" for the filter chain, whose
    // /Filter is an array.
    EXPECT_NE(FilterOf(content), "none");
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftToPoppler,
                         testing::Values(LeftCase{"truncated", &Fixtures::truncated},
                                         LeftCase{"bad_checksum", &Fixtures::badChecksum},
                                         LeftCase{"predictor", &Fixtures::predictor},
                                         LeftCase{"filter_chain", &Fixtures::filterChain}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- content streams in a picture's filter ------------------------------------------

// One page whose contents are the text (object 5) and a stream of made-up
// picture bytes under the filter given (object 6); or the text alone.
std::string PageWithPictureContents(const std::string& filter) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
    // With no filter the page refers to object 5 alone and object 6 is not written, which makes it
    // the same page without the picture.
    const std::string contents = filter.empty() ? "5 0 R" : "5 0 R 6 0 R";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        font,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents [" +
            contents + "] >>",
        StreamObject("", kPageText),
    };
    // The data starts like a JPEG file but also holds text operators, so reading it as page
    // content would put "picture bytes" into the text. The blank after \xE0 ends the escape, which
    // would otherwise take in the B.
    if (!filter.empty()) objects.push_back(StreamObject(filter, "\xFF\xD8\xFF\xE0 BT (picture bytes) Tj ET"));
    return Assemble(objects);
}

struct PictureCase {
    const char* name;
    std::string filter;
};

class PictureContents : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureContents, AreRefusedAndThePageKeepsItsOtherText) {
    TempDir dir;
    WriteFile(dir / "picture.pdf", PageWithPictureContents(GetParam().filter));
    WriteFile(dir / "text.pdf", PageWithPictureContents(""));
    {
        // The block closes the document before the engine converts the same file.
        CoreDocument d(dir / "picture.pdf");
        PageStreams streams(*d.doc, d.shared);
        streams.prepare(1);
        Object picture = d.fetch(6);
        ASSERT_TRUE(picture.isStream());
        EXPECT_EQ(FilterOf(picture), "none");
        // The refused stream is replaced by an empty one, so there is nothing left to decode as
        // page content. For the case with the short key /F this is the check that counts, as
        // FilterOf gives "none" there in any event.
        EXPECT_EQ(StreamBytes(picture), "");
        streams.restore();
        Object again = d.fetch(6);
        ASSERT_TRUE(again.isStream());
        EXPECT_GT(again.getStream()->getBaseStream()->getLength(), 0);  // the file's bytes again
    }
    // A plain return and not a skip, because the first half of the test has already run.
    if (!pmtest::HavePdftotext()) return;
    Engine engine;
    Settings s;
    // 1 stands for Unix line ends and the encoding 2 for UTF-8, which the byte comparison below
    // relies on.
    s.lineEnd = 1;
    s.encoding = 2;
    s.outputFileName = dir / "out.txt";
    ASSERT_EQ(engine.convert(dir / "picture.pdf", s), kWritten);
    // The expected text comes from the page without the picture stream, so it does not depend on
    // what pdftotext makes of the made-up bytes.
    EXPECT_EQ(ReadFile(dir / "out.txt"), pmtest::Pdftotext(dir / "text.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Filters, PictureContents,
                         testing::Values(PictureCase{"jbig2", "/Filter /JBIG2Decode"},
                                         PictureCase{"dct", "/Filter /DCTDecode"},
                                         PictureCase{"dct_short_name", "/Filter /DCT"},
                                         PictureCase{"jpx", "/Filter /JPXDecode"},
                                         PictureCase{"ccitt", "/Filter /CCITTFaxDecode /DecodeParms << /Columns 64 >>"},
                                         PictureCase{"ccitt_short_name", "/F /CCF"},
                                         PictureCase{"after_another_filter", "/Filter [/ASCIIHexDecode /DCTDecode]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageStreams, WhatIsAlsoReferredToWithAnotherGenerationIsLeftToPoppler) {
    // Both documents refer to the form as 6 0 and 6 1, so it keeps its filter in both. Only the
    // first also refers to the contents as 5 0 and 5 1; in the second the contents are inflated as
    // usual.
    for (const std::string* pdf : {&F().contentsTwice, &F().formTwice}) {
        CoreDocument d(*pdf);
        PageStreams streams(*d.doc, d.shared);
        streams.prepare(1);
        Object content = d.fetch(5), form = d.fetch(6);
        EXPECT_EQ(FilterOf(content), pdf == &F().contentsTwice ? "FlateDecode" : "none") << *pdf;
        EXPECT_EQ(FilterOf(form), "FlateDecode") << *pdf;
    }
}

TEST(PageStreams, EncryptedDocumentsAreLeftToPoppler) {
    if (F().encryptedCopy.empty()) GTEST_SKIP() << "qpdf is not installed";
    CoreDocument d(F().encryptedCopy);
    PageStreams streams(*d.doc, d.shared);
    streams.prepare(1);
    EXPECT_EQ(streams.replaced(), 0);
}

TEST(PageStreams, AFontProgramIsInflatedOncePerDocument) {
    if (F().typeOne.empty()) GTEST_SKIP() << "mutool, qpdf or the URW Type 1 fonts are not installed";
    CoreDocument d(F().typeOne);
    PageStreams streams(*d.doc, d.shared);
    streams.prepare(1);
    // Kept before the second prepare, because replaced() tells about the latest call and is not a
    // running total.
    const int first = streams.replaced();
    streams.prepare(2);
    EXPECT_EQ(streams.replaced(), 1);  // the page's content only
    EXPECT_GE(first, 2);               // its content and the font program
    // Another thread's copy of the document puts the same program in place.
    CoreDocument other(F().typeOne);
    PageStreams second(*other.doc, d.shared);
    second.prepare(2);
    // Page 2 has one content stream and the same font, so a document that has not been prepared
    // yet gets as many replacements as page 1 did in the first.
    EXPECT_EQ(second.replaced(), first);
}

// ---- the text --------------------------------------------------------------------

struct TextCase {
    const char* name;
    std::string Fixtures::*file;
};

class SameText : public testing::TestWithParam<TextCase> {};

// The layout is pdftotext's; the reading text has pdftotext's words.
TEST_P(SameText, AsPdftotextInBothModesAndWithThreads) {
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    const std::string& pdf = F().*GetParam().file;
    if (pdf.empty()) GTEST_SKIP() << "a tool to make this document is not installed";
    TempDir out;
    // Outlives the loops over threads: the run on one thread fills it and the run on three is
    // compared with it, so 1 has to come before 3.
    std::string readingOnOne;
    for (bool layout : {true, false}) {
        for (unsigned threads : {1u, 3u}) {
            Engine engine;
            engine.setThreadCount(threads);
            Settings s;
            s.lineEnd = 1;
            s.encoding = 2;
            s.keepOriginalLayout = layout;
            s.ownerPassword = "opw";
            s.outputFileName = out / "out.txt";
            ASSERT_EQ(engine.convert(pdf, s), kWritten);
            std::vector<std::string> args{"-opw", "opw"};
            if (layout) args.push_back("-layout");
            const std::string text = ReadFile(out / "out.txt");
            if (layout)
                EXPECT_EQ(text, pmtest::Pdftotext(pdf, args)) << "layout, " << threads << " threads";
            else if (threads == 1)
                EXPECT_EQ(pmtest::Characters(readingOnOne = text), pmtest::Characters(pmtest::Pdftotext(pdf, args)));
            else
                EXPECT_EQ(text, readingOnOne) << "reading text, " << threads << " threads";
        }
    }
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, SameText,
    testing::Values(TextCase{"form", &Fixtures::form}, TextCase{"form_found_by_repair", &Fixtures::formMisplaced},
                    TextCase{"truncated", &Fixtures::truncated}, TextCase{"bad_checksum", &Fixtures::badChecksum},
                    TextCase{"predictor", &Fixtures::predictor}, TextCase{"filter_chain", &Fixtures::filterChain},
                    TextCase{"damaged_table", &Fixtures::damaged},
                    TextCase{"contents_another_generation", &Fixtures::contentsTwice},
                    TextCase{"form_another_generation", &Fixtures::formTwice}, TextCase{"plain", &Fixtures::plainCopy},
                    TextCase{"two_columns", &Fixtures::columnsCopy}, TextCase{"many_pages", &Fixtures::manyCopy},
                    TextCase{"encrypted", &Fixtures::encryptedCopy}, TextCase{"type1_font", &Fixtures::typeOne}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
