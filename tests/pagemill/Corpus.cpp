/*
 * Builds a folder of PDF files for the tests, ranging from plain text to damaged, oddly structured
 * and encrypted documents. The first call of Corpus::get runs Build, which writes files from bytes
 * put together in memory and then, if qpdf is installed, derives further ones from the plain file.
 * Without qpdf the derived paths stay empty, which tests can use to skip. Pdftotext supplies
 * reference text, and Characters reduces a text to a form that can be compared regardless of order
 * and spacing.
 */
#include "tests/pagemill/Corpus.h"
#include <algorithm>
#include <cctype>

#include "tests/pagemill/PdfWriter.h"

#include <cstdio>
#include <stdexcept>

namespace pmtest {
namespace {

using vbk::test::RunProgram;
using vbk::test::WriteFile;

// Fixed paths, without a search of PATH: a tool installed elsewhere counts as absent.
const char* kQpdf = "/usr/bin/qpdf";
const char* kPdftotext = "/usr/bin/pdftotext";

// The text holds characters that need care on the way: parentheses delimit strings in PDF, and the
// angle brackets, ampersand and quotes on page two have to be escaped in HTML.
std::vector<Page> PlainPages() {
    return {TextPage({"The quick brown fox jumps over the lazy dog.", "Plain Latin text on the first page,",
                      "with a few lines (and parentheses) to read."}),
            TextPage({"Second page: numbers 0123456789 and symbols #$%&*+", "<tags> & \"quotes\" must be escaped."}),
            TextPage({"Third and last page."})};
}

std::vector<Page> ManyPages() {
    std::vector<Page> pages;
    for (int p = 1; p <= Corpus::kManyPages; ++p) {
        std::vector<std::string> lines;
        for (int l = 1; l <= 20; ++l)
            lines.push_back("Page " + std::to_string(p) + " line " + std::to_string(l) +
                            ": some words to wrap and fill the line with text");
        // The second argument runs through 43, 46, 49, 52, 55, 58 and 40 and then repeats, so
        // neighbouring pages differ in it.
        pages.push_back(TextPage(lines, 40 + 3 * (p % 7)));
    }
    return pages;
}

// Both columns share each baseline, from y 700 down to 535, and their lines are listed in turn.
// Reading in content order therefore mixes the columns, and only the positions tell them apart.
Page TwoColumnPage(int n) {
    Page page;
    for (int i = 0; i < 12; ++i) {
        const double y = 700 - 15.0 * i;
        page.lines.push_back({72, y, "Left column " + std::to_string(n) + "." + std::to_string(i) + " text"});
        page.lines.push_back({330, y, "right column " + std::to_string(n) + "." + std::to_string(i) + " words"});
    }
    return page;
}

// A font whose code 1 stands for U+0000 followed by "A", as some producers map it.
std::string PdfWithNul() {
    // The target <00000041> is two UTF-16 units, 0000 and 0041, hence a null character and then
    // "A". The range maps codes 20 to 7E to themselves so that the rest of the text reads
    // normally.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /WithNul def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfchar <01> <00000041> endbfchar\n"
        "1 beginbfrange <20> <7E> <0020> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    // The doubled backslash leaves \001 in the content stream, which PDF reads as an octal escape
    // for code 1, the one the map above treats specially.
    const std::string content =
        "BT /F1 12 Tf 72 720 Td (Before the character\\001and the rest of the line.) Tj ET\n"
        "BT /F1 12 Tf 72 700 Td (A second line after it.) Tj ET\n";
    const auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // Objects are numbered by their place in this list, so the references 2 to 6 inside them
    // depend on its order.
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                        "/Contents 5 0 R >>",
                        stream(content), stream(cmap)});
}

// Two pages; the second page's dictionary (object 7) sits in object stream 8,
// whose data is no deflate stream. The table is a cross-reference stream.
// The page tree's kids can be given (the first page is object 4).
std::string PdfWithUnreadablePage(const std::string& kids = "4 0 R 7 0 R", int count = 2) {
    // The seven objects made are catalog, tree, font, and a page and its content twice. The first
    // five are kept and made[5], the dictionary of page two, is dropped: it is the object that
    // can't be read.
    const std::vector<std::string> made = PdfObjects({TextPage({"The first page reads."}), TextPage({"Lost."})});
    // 1 catalog, 2 tree, 3 font, 4 page one, 5 its content, 6 the content of page two, 8 the object stream.
    std::vector<std::string> objects(made.begin(), made.begin() + 5);
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    objects.push_back(made[6]);
    const std::string garbage = "\x01\x02 this is no deflate data";
    objects.push_back("<< /Type /ObjStm /N 1 /First 6 /Filter /FlateDecode /Length " + std::to_string(garbage.size()) +
                      " >>\nstream\n" + garbage + "\nendstream");
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        // Indexes 0 to 5 become objects 1 to 6 and index 6 becomes object 8. Number 7 is skipped
        // because that object exists only as an entry in the table.
        pdf += std::to_string(i < 6 ? i + 1 : 8) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before object 9 is appended, since the table's offset is where that object starts.
    const std::size_t xref = pdf.size();
    std::string rows;
    // Writes one row of 1 + 4 + 2 bytes, high byte first, to match /W [1 4 2] below. An object at
    // offset 300 becomes 01 00 00 01 2C 00 00.
    const auto row = [&](int type, std::size_t field, int index) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field >> shift) & 0xFF);
        rows += static_cast<char>((index >> 8) & 0xFF);
        rows += static_cast<char>(index & 0xFF);
    };
    // Rows have to follow in object order from 0 to 9, because the dictionary has no /Index and a
    // reader numbers them by position. Ten rows match /Size 10.
    row(0, 0, 65535);
    for (std::size_t i = 0; i < 6; ++i) row(1, offsets[i], 0);
    row(2, 8, 0);  // object 7: the first in stream 8
    row(1, offsets[6], 0);
    row(1, xref, 0);
    // The dictionary of a cross-reference stream also serves as the trailer, which is why /Root
    // stands here.
    return pdf + "9 0 obj\n<< /Type /XRef /Size 10 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// An incremental update adds the pages to a first revision that had none, and
// startxref still points at the first revision's table.
std::string PdfWithStaleStartxref(const std::vector<Page>& pages) {
    std::string pdf = AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    // The match begins at the line break before the keyword, so 1 is added to point at the x of
    // xref. The leading break also keeps the search from matching the end of startxref.
    const std::size_t firstTable = pdf.rfind("\nxref\n") + 1;
    const std::vector<std::string> objects = PdfObjects(pages);
    std::vector<std::size_t> offsets;
    // Starts at index 1 because the catalog, object 1, stays as the first revision wrote it.
    // Object 2 is written again and replaces the empty page tree.
    for (std::size_t i = 1; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Two subsections: the free entry for object 0, then a run starting at object 2. Seven
    // objects, for example, would give the heading "2 6".
    pdf += "xref\n0 1\n0000000000 65535 f \n2 " + std::to_string(offsets.size()) + "\n";
    char entry[32];
    for (std::size_t offset : offsets) {
        // A table entry must be exactly 20 bytes, since readers compute its position: ten digits,
        // a space, five digits, a space, the letter n, a space and a line break.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // The first table's offset is used twice: /Prev rightly links back to it, while startxref
    // should name the new table and does not. A reader that follows startxref finds a document
    // without pages.
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Prev " +
           std::to_string(firstTable) + " >>\nstartxref\n" + std::to_string(firstTable) + "\n%%EOF\n";
}

// The document with its trailer cut: the keyword alone, or the keyword and its dictionary.
std::string WithoutTrailer(std::string pdf, bool dictionaryToo) {
    const std::size_t at = pdf.rfind("trailer\n");
    // The 3 covers the closing brackets and the line break after them, the 8 is the length of the
    // keyword with its line break. The first closing brackets are taken as the end, so the trailer
    // must not contain a nested dictionary.
    const std::size_t end = dictionaryToo ? pdf.find(">>", at) + 3 : at + 8;
    return pdf.erase(at, end - at);
}

// startxref set to the middle of the first object after the header.
std::string WithStartxrefInsideAnObject(std::string pdf) {
    // Twelve bytes on from the space before obj is eight bytes past the keyword, inside the
    // object's body. With the match at 18, startxref becomes 30.
    const std::size_t inside = pdf.find(" obj", 16) + 12;
    const std::size_t at = pdf.rfind("startxref\n");
    return pdf.erase(at) + "startxref\n" + std::to_string(inside) + "\n%%EOF\n";
}

// options go before --encrypt, keyArgs (key length first) after the passwords.
void Encrypt(const std::string& in, const std::string& out, const std::string& user, const std::string& owner,
             const std::vector<std::string>& keyArgs, const std::vector<std::string>& options = {}) {
    // The order is fixed by qpdf: the double dash ends the encryption arguments, and only then
    // come the input and output files. An empty user password makes a file that opens without one.
    std::vector<std::string> argv{kQpdf};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--encrypt", user, owner});
    argv.insert(argv.end(), keyArgs.begin(), keyArgs.end());
    argv.insert(argv.end(), {"--", in, out});
    auto r = RunProgram(argv);
    if (r.exitCode != 0) throw std::runtime_error("qpdf could not encrypt " + in);
}

std::string Make(const Corpus& c, const std::string& name, const std::string& bytes) {
    WriteFile(c.dir / name, bytes);
    return c.dir / name;
}

// Fills the corpus in an order that matters: the plain file has to be written before qpdf encrypts
// copies of it, and the object-stream copy before the misplaced variant is made from it.
void Build(Corpus& c) {
    c.plain = Make(c, "plain.pdf", MakePdf(PlainPages()));
    // The literals are broken up because a hex escape takes in every hex digit that follows: \x83
    // directly before "cient" would swallow the c.
    c.ligatures = Make(c, "ligatures.pdf",
                       MakePdf({TextPage({"\xEF\xAC\x81nd the \xEF\xAC\x82oor, o\xEF\xAC\x80 and e\xEF\xAC\x83"
                                          "cient",
                                          "\xE2\x80\x9C"
                                          "double\xE2\x80\x9D and \xE2\x80\x98single\xE2\x80\x99 quotes",
                                          "en\xE2\x80\x93"
                                          "dash and em\xE2\x80\x94"
                                          "dash",
                                          "\xE2\x80\xA2 a bullet item"})}));
    c.accented = Make(c, "accented.pdf",
                      MakePdf({TextPage({"Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBB"
                                         "l\xC3\xA9"
                                         "e, na\xC3\xAFve",
                                         "\xC3\x85ngstr\xC3\xB6m \xC3\x9C"
                                         "ber Stra\xC3\x9F"
                                         "e",
                                         "\xC5\x81\xC3\xB3"
                                         "d\xC5\xBA i \xC5\xA0koda"})}));
    c.nonLatin =
        Make(c, "nonlatin.pdf",
             MakePdf({TextPage({"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
                                "\xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF",
                                "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"})}));
    c.twoColumns = Make(c, "columns.pdf", MakePdf({TwoColumnPage(1), TwoColumnPage(2)}));
    c.manyPages = Make(c, "many.pdf", MakePdf(ManyPages()));
    c.withBlank = Make(c, "blank.pdf",
                       MakePdf({TextPage({"Before the blank page."}), Page{}, TextPage({"After the blank page."})}));
    c.damaged = Make(c, "damaged.pdf", MakePdf(PlainPages(), true));
    // It has a PDF header but no body and so counts as a damaged PDF, whereas the next file has no
    // header and counts as no PDF at all.
    c.broken = Make(c, "broken.pdf", "%PDF-1.4\nthis is no PDF body at all\n");
    c.notPdf = Make(c, "notes.pdf", "Just a text file named like a PDF.\n");
    // A one-pixel PNG.
    const unsigned char png[] = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,    0,    0x0D, 'I',  'H',
                                 'D',  'R',  0,    0,    0,    1,    0,    0,    0,    1,    8,    2,    0,    0,
                                 0,    0x90, 'w',  'S',  0xDE, 0,    0,    0,    0x0C, 'I',  'D',  'A',  'T',  'x',
                                 0x9C, 'c',  0xF8, 0xFF, 0xFF, '?',  0,    0x05, 0xFE, 0x02, 0xFE, 0xA7, 0x35, 0x81,
                                 0x84, 0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82};
    c.image = Make(c, "picture.pdf", std::string(std::begin(png), std::end(png)));
    Page cropped = TextPage({"Inside the crop box, where the reader looks."});
    // Both added lines fall outside the crop box given below: x 8 is left of 60, and y 20 is under
    // 100.
    cropped.lines.push_back({8, 400, "12  a line number in the margin"});
    cropped.lines.push_back({300, 20, "printer's mark below the trim"});
    cropped.entries = "/CropBox [60 100 560 760]";
    Page apart = TextPage({"A crop box that does not meet the media box."});
    apart.entries = "/CropBox [700 900 800 1000]";
    c.cropped = Make(c, "cropped.pdf", MakePdf({cropped, apart}));
    c.withNul = Make(c, "nul.pdf", PdfWithNul());
    // The third argument replaces the header, so the file begins with the binary comment line and
    // has no PDF version line.
    c.headerless = Make(c, "headerless.pdf", AssemblePdf(PdfObjects(PlainPages()), false, "%\xE2\xE3\xCF\xD3\n"));
    std::vector<std::string> loop = PdfObjects({TextPage({"The only page there is."})});
    // The tree lists itself, object 2, as its second kid. A reader that follows kids without
    // remembering where it has been would never finish, and /Count promises a page that does not
    // exist.
    loop[1] = "<< /Type /Pages /Kids [4 0 R 2 0 R] /Count 2 >>";
    c.pageTreeLoop = Make(c, "loop.pdf", AssemblePdf(loop));
    c.unreadablePage = Make(c, "unreadable-page.pdf", PdfWithUnreadablePage());
    c.staleXref = Make(c, "stale.pdf", PdfWithStaleStartxref(PlainPages()));
    c.staleXrefWhole = Make(c, "stale-whole.pdf", MakePdf(PlainPages()));
    c.trailerLost = Make(c, "trailer-lost.pdf", WithoutTrailer(MakePdf(PlainPages(), true), false));
    c.catalogOnly = Make(c, "catalog-only.pdf", WithoutTrailer(MakePdf(PlainPages(), true), true));
    c.treeToNothing = Make(c, "tree-to-nothing.pdf", PdfWithOnlyKid("9 0 R"));
    c.pageNoDictionary = Make(c, "page-no-dictionary.pdf", PdfWithOnlyKid("42"));
    // The only kid is the page in the unreadable object stream, so no page is left to read; in
    // unreadablePage the first one still is.
    c.pagesUnreadable = Make(c, "pages-unreadable.pdf", PdfWithUnreadablePage("7 0 R", 1));
    c.blankPages = Make(c, "blank-pages.pdf", MakePdf({Page{}, Page{}}));
    // 1100 spaces push the header past the first 1024 bytes, where readers customarily look for
    // it, and shift every object by 1100 against the offsets in the table.
    c.lateMark = Make(c, "late.pdf", std::string(1100, ' ') + MakePdf(PlainPages()));
    c.empty = Make(c, "empty.pdf", "");
    // Only the path is set; nothing is written there.
    c.missing = c.dir / "missing.pdf";
    if (vbk::test::FileExists(kQpdf)) {
        c.objectStreams = c.dir / "object-streams.pdf";
        if (RunProgram({kQpdf, "--object-streams=generate", c.plain, c.objectStreams}).exitCode != 0)
            throw std::runtime_error("qpdf could not write object streams");
        c.xrefStreamMisplaced =
            Make(c, "xref-stream-misplaced.pdf", WithStartxrefInsideAnObject(vbk::test::ReadFile(c.objectStreams)));
        // With AES-256 an empty owner password would open the file, so the user-only copy is AES-128.
        Encrypt(c.plain, c.userOnly = c.dir / "user.pdf", "upw", "", {"128", "--use-aes=y"});
        // The path is assigned inside the argument list, so the field is filled before qpdf runs.
        // With an empty user password this copy opens without one.
        Encrypt(c.plain, c.ownerOnly = c.dir / "owner.pdf", "", "opw", {"256"});
        Encrypt(c.plain, c.both = c.dir / "both.pdf", "upw", "opw", {"256"});
        // "unicode": UTF-8 for 256 bits, PDFDocEncoding for the older kinds (qpdf refuses what it cannot encode).
        const std::vector<std::string> unicode{"--password-mode=unicode"};
        const std::vector<std::string> weak{"--allow-weak-crypto", "--password-mode=unicode"};
        // "bytes" stores the argument unchanged.
        const std::vector<std::string> bytes{"--password-mode=bytes"};
        const std::string user = Corpus::kAccentedUser, owner = Corpus::kAccentedOwner;
        Encrypt(c.plain, c.accented40 = c.dir / "accented40.pdf", user, owner, {"40"}, weak);
        Encrypt(c.plain, c.accented128 = c.dir / "accented128.pdf", user, owner, {"128"}, weak);
        Encrypt(c.plain, c.accented256 = c.dir / "accented256.pdf", user, owner, {"256"}, unicode);
        Encrypt(c.plain, c.pdfDocOnly128 = c.dir / "pdfdoc128.pdf", Corpus::kPdfDocUser, "owner",
                {"128", "--use-aes=y"}, unicode);
        // The byte A0 is a no-break space in Latin-1 but the euro sign in PDFDocEncoding, so this
        // password matches only if it is tried as Latin-1 bytes.
        Encrypt(c.plain, c.latin1Only128 = c.dir / "latin1-128.pdf", "caf\xE9\xA0x", "owner", {"128", "--use-aes=y"},
                bytes);
        // The UTF-8 bytes are stored under a 128-bit key, where PDFDocEncoding is the rule, so
        // only a reader that also tries UTF-8 can match the password.
        Encrypt(c.plain, c.utf8Bytes128 = c.dir / "utf8-128.pdf", user, "owner", {"128", "--use-aes=y"}, bytes);
        Encrypt(c.plain, c.greek256 = c.dir / "greek256.pdf", Corpus::kGreekUser, "owner", {"256"}, unicode);
        // Both passwords are already in the form SASLprep produces. One typed with a soft hyphen
        // or a no-break space matches only after that preparation, which drops the first and turns
        // the second into a space.
        Encrypt(c.plain, c.saslPrep256 = c.dir / "saslprep256.pdf", "SaSLprep", "Own er", {"256"}, unicode);
    }
}

}  // namespace

const Corpus& Corpus::get() {
    static Corpus corpus;
    // Building inside a static initializer makes it happen once, even when several threads ask
    // together. If Build throws, the initializer counts as not run and the next call tries again.
    static const bool built = (Build(corpus), true);
    (void)built;
    return corpus;
}

bool HavePdftotext() {
    return vbk::test::FileExists(kPdftotext);
}

std::string Pdftotext(const std::string& pdf, const std::vector<std::string>& args) {
    // The caller's arguments go in before the file name, and the final dash sends the text to
    // standard output, where it is captured.
    std::vector<std::string> argv{kPdftotext, "-q", "-enc", "UTF-8"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(pdf);
    argv.push_back("-");
    auto r = RunProgram(argv);
    if (r.exitCode != 0) throw std::runtime_error("pdftotext failed on " + pdf);
    return r.out;
}

// Keeps ASCII letters and digits and all bytes from 0x80 up, then sorts them, so that texts with
// other line breaks or reading order compare equal: "b a, 1" becomes "1ab". Bytes of a multi-byte
// character are sorted apart, so the result is for comparison only and not readable text.
std::string Characters(const std::string& text) {
    std::string kept;
    for (char c : text) {
        // The cast comes first because isalnum is undefined for negative values, which bytes above
        // 0x7F have where char is signed.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80) kept += c;
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace pmtest
