#include "tests/pagemill/Corpus.h"

#include "tests/pagemill/PdfWriter.h"

#include <stdexcept>

namespace pmtest {
namespace {

using vbk::test::RunProgram;
using vbk::test::WriteFile;

const char* kQpdf = "/usr/bin/qpdf";
const char* kPdftotext = "/usr/bin/pdftotext";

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
        pages.push_back(TextPage(lines, 40 + 3 * (p % 7)));
    }
    return pages;
}

Page TwoColumnPage(int n) {
    Page page;
    for (int i = 0; i < 12; ++i) {
        const double y = 700 - 15.0 * i;
        page.lines.push_back({72, y, "Left column " + std::to_string(n) + "." + std::to_string(i) + " text"});
        page.lines.push_back({330, y, "right column " + std::to_string(n) + "." + std::to_string(i) + " words"});
    }
    return page;
}

// options go before --encrypt, keyArgs (key length first) after the passwords.
void Encrypt(const std::string& in, const std::string& out, const std::string& user, const std::string& owner,
             const std::vector<std::string>& keyArgs, const std::vector<std::string>& options = {}) {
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

void Build(Corpus& c) {
    c.plain = Make(c, "plain.pdf", MakePdf(PlainPages()));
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
    c.broken = Make(c, "broken.pdf", "%PDF-1.4\nthis is no PDF body at all\n");
    c.notPdf = Make(c, "notes.pdf", "Just a text file named like a PDF.\n");
    c.lateMark = Make(c, "late.pdf", std::string(1100, ' ') + MakePdf(PlainPages()));
    c.empty = Make(c, "empty.pdf", "");
    c.missing = c.dir / "missing.pdf";
    if (vbk::test::FileExists(kQpdf)) {
        // With AES-256 an empty owner password would open the file, so the user-only copy is AES-128.
        Encrypt(c.plain, c.userOnly = c.dir / "user.pdf", "upw", "", {"128", "--use-aes=y"});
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
        Encrypt(c.plain, c.latin1Only128 = c.dir / "latin1-128.pdf", "caf\xE9\xA0x", "owner", {"128", "--use-aes=y"},
                bytes);
        Encrypt(c.plain, c.utf8Bytes128 = c.dir / "utf8-128.pdf", user, "owner", {"128", "--use-aes=y"}, bytes);
        Encrypt(c.plain, c.greek256 = c.dir / "greek256.pdf", Corpus::kGreekUser, "owner", {"256"}, unicode);
        Encrypt(c.plain, c.saslPrep256 = c.dir / "saslprep256.pdf", "SaSLprep", "Own er", {"256"}, unicode);
    }
}

}  // namespace

const Corpus& Corpus::get() {
    static Corpus corpus;
    static const bool built = (Build(corpus), true);
    (void)built;
    return corpus;
}

bool HavePdftotext() {
    return vbk::test::FileExists(kPdftotext);
}

std::string Pdftotext(const std::string& pdf, const std::vector<std::string>& args) {
    std::vector<std::string> argv{kPdftotext, "-q", "-enc", "UTF-8"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(pdf);
    argv.push_back("-");
    auto r = RunProgram(argv);
    if (r.exitCode != 0) throw std::runtime_error("pdftotext failed on " + pdf);
    return r.out;
}

}  // namespace pmtest
