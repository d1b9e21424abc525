// The engine on documents the tests make: result codes, text against pdftotext,
// every option and the ones that interact, output naming, parallel extraction.
#include "pagemill/Extract.h"
#include "pagemill/PageMill.h"
#include "pagemill/TextFormat.h"
#include "tests/pagemill/Corpus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace pagemill;
using pmtest::Corpus;
using vbk::test::FileExists;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// Shorthand for the shared corpus. Every test reads the same files, so a test that changes a
// document or writes beside it first copies the bytes into its own TempDir, as the OutputNaming
// tests do.
const Corpus& C() {
    return Corpus::get();
}

// Table cases print as their names.
template <typename Case>
requires requires(const Case& c) {
    // Restricts the overload to types with a name member, so gtest prints other values in its
    // usual way.
    c.name;
}
// gtest finds PrintTo by argument-dependent lookup, so it must stay in the same namespace as the
// case structs. It lets a failing parameter show as its name instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The base settings of nearly all tests: the UTF-8 text with LF line ends that pdftotext's output
// is compared with. Passwords, page range, wrapping and output name keep the defaults of Settings
// until a test sets them.
Settings Utf8Lf(bool layout = false) {
    Settings s;
    // Line ends are numbered 0 for CR LF, 1 for LF and 2 for CR; encodings 0 for Latin-1, 1 for
    // ASCII7 and 2 for UTF-8. The tests below rely on these numbers.
    s.lineEnd = 1;
    s.encoding = 2;
    s.keepOriginalLayout = layout;
    return s;
}

// Converts into a fresh file of out and returns its bytes ("" and the code on failure).
struct Converted {
    Result result;
    // Empty after a failure, but also after a conversion that rightly writes no page, so a test
    // that expects an empty text has to check result as well.
    std::string text;
    std::string written;
};

// Keeps only the exit code. Callers compare it with 0 to learn whether a privileged command worked
// here and skip their test if it did not.
int RunProgramQuietly(const std::vector<std::string>& argv) {
    return vbk::test::RunProgram(argv).exitCode;
}

// Settings come by value, so the name filled in here does not reach the caller. A test can pass
// the same Settings again and get another file, while a name it set itself is kept and that file
// replaced.
Converted ConvertTo(Engine& engine, const std::string& pdf, Settings s, const TempDir& out) {
    // Counts over the whole test program, so two conversions into one TempDir get different files
    // (out1.txt, out2.txt and so on) and an old result cannot pass for a new one.
    static int n = 0;
    if (s.outputFileName.empty()) s.outputFileName = out / ("out" + std::to_string(++n) + ".txt");
    Converted c;
    c.result = engine.convert(pdf, s, &c.written);
    if (c.result == kWritten) c.text = ReadFile(c.written);
    return c;
}

std::string WithoutFormFeeds(std::string s) {
    std::erase(s, '\f');
    return s;
}

// ---- result codes ---------------------------------------------------------------

struct CodeCase {
    const char* name;
    // A pointer to member instead of a path, so that listing the cases does not touch the corpus;
    // the path is looked up with C() when the test runs.
    std::string Corpus::*file;
    std::string owner;
    std::string user;
    Result expected;
    // Also set for xrefStreamMisplaced, which has no password but is derived from a file qpdf
    // wrote. Without the flag an empty path is not skipped but converted, and the test fails.
    bool encrypted = false;  // made by qpdf: skipped without it
};

// The parameterised cases run under the name Cases/ResultCodes. The plain TESTs called ResultCodes
// further down form a suite of their own and do not use this fixture, so a test filter has to name
// both.
class ResultCodes : public testing::TestWithParam<CodeCase> {};

// Checks four things that must agree for each document: the code returned, whether the output file
// exists, whether the path was reported, and whether pageCount finds any pages.
TEST_P(ResultCodes, AsTheContractFixesThem) {
    const CodeCase& c = GetParam();
    const std::string& pdf = C().*c.file;
    if (c.encrypted && pdf.empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf();
    s.ownerPassword = c.owner;
    s.userPassword = c.user;
    s.outputFileName = out / "result.txt";
    // A marker value: after a failure the string must still hold it, which shows that convert sets
    // the path only when a file was written.
    std::string written = "untouched";
    EXPECT_EQ(engine.convert(pdf, s, &written), c.expected);
    EXPECT_EQ(FileExists(out / "result.txt"), c.expected == kWritten);
    EXPECT_EQ(written, c.expected == kWritten ? out / "result.txt" : "untouched");
    // The page count follows the same rules and never fails.
    const int pages = engine.pageCount(pdf, c.owner, c.user);
    // Only the sign is compared, as the documents differ in length. A document that converts has
    // at least one page; for one that does not, the count must not be positive, whatever the
    // reason.
    EXPECT_EQ(pages > 0, c.expected == kWritten) << pages;
}

// The codes split like this: kNotPdf for a file that was read but is no PDF, even an empty one;
// kCannotOpen for a missing or unrepairable file and for wrong passwords; kPasswordRequired only
// when a password is needed and none was given. A document with just an owner password opens for
// anyone, so a wrong password does no harm there, while the same mistake on a document with a user
// password gives kCannotOpen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultCodes,
    testing::Values(
        CodeCase{"plain", &Corpus::plain, "", "", kWritten},
        CodeCase{"damaged_but_readable", &Corpus::damaged, "", "", kWritten},
        CodeCase{"stale_startxref_repaired", &Corpus::staleXref, "", "", kWritten},
        CodeCase{"trailer_keyword_lost", &Corpus::trailerLost, "", "", kWritten},
        CodeCase{"only_the_catalog_names_the_root", &Corpus::catalogOnly, "", "", kWritten},
        CodeCase{"xref_stream_startxref_inside_an_object", &Corpus::xrefStreamMisplaced, "", "", kWritten, true},
        CodeCase{"page_tree_to_nothing", &Corpus::treeToNothing, "", "", kCannotOpen},
        CodeCase{"page_no_dictionary", &Corpus::pageNoDictionary, "", "", kCannotOpen},
        CodeCase{"pages_in_unreadable_object_stream", &Corpus::pagesUnreadable, "", "", kCannotOpen},
        CodeCase{"blank_pages_only", &Corpus::blankPages, "", "", kWritten},
        CodeCase{"broken", &Corpus::broken, "", "", kCannotOpen}, CodeCase{"not_pdf", &Corpus::notPdf, "", "", kNotPdf},
        CodeCase{"image_named_pdf", &Corpus::image, "", "", kNotPdf},
        CodeCase{"no_header", &Corpus::headerless, "", "", kWritten},
        CodeCase{"mark_too_late_but_readable", &Corpus::lateMark, "", "", kWritten},
        CodeCase{"empty", &Corpus::empty, "", "", kNotPdf}, CodeCase{"missing", &Corpus::missing, "", "", kCannotOpen},
        CodeCase{"user_no_password", &Corpus::userOnly, "", "", kPasswordRequired, true},
        CodeCase{"user_right_user_password", &Corpus::userOnly, "", "upw", kWritten, true},
        CodeCase{"user_wrong_password", &Corpus::userOnly, "x", "y", kCannotOpen, true},
        CodeCase{"owner_no_password", &Corpus::ownerOnly, "", "", kWritten, true},
        CodeCase{"owner_right_password", &Corpus::ownerOnly, "opw", "", kWritten, true},
        CodeCase{"owner_wrong_password_opens_anyway", &Corpus::ownerOnly, "bad", "bad", kWritten, true},
        CodeCase{"both_no_password", &Corpus::both, "", "", kPasswordRequired, true},
        CodeCase{"both_user_password", &Corpus::both, "", "upw", kWritten, true},
        CodeCase{"both_owner_password", &Corpus::both, "opw", "", kWritten, true},
        CodeCase{"both_wrong_password", &Corpus::both, "opw2", "upw2", kCannotOpen, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- passwords beyond ASCII -------------------------------------------------------

// The password is typed as UTF-8 text whatever the kind of encryption.
struct PasswordCase {
    const char* name;
    std::string Corpus::*file;
    std::string owner;
    std::string user;
    Result expected;
};

class NonAsciiPasswords : public testing::TestWithParam<PasswordCase> {};

// Each document is a copy of plain, so opening it properly means getting plain's text and its 3
// pages, not just a success code.
TEST_P(NonAsciiPasswords, OpenAsTyped) {
    const PasswordCase& c = GetParam();
    const std::string& pdf = C().*c.file;
    // Every document of this suite is made by qpdf, so an empty path can only mean that qpdf is
    // absent and no flag is needed as in CodeCase.
    if (pdf.empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf();
    s.ownerPassword = c.owner;
    s.userPassword = c.user;
    const Converted converted = ConvertTo(engine, pdf, s, out);
    ASSERT_EQ(converted.result, c.expected);
    if (c.expected == kWritten) {
        EXPECT_EQ(converted.text, ConvertTo(engine, C().plain, Utf8Lf(), out).text);
    }
    // pageCount has no codes to return: a wrong password and a missing one both give 0, where
    // convert tells them apart.
    EXPECT_EQ(engine.pageCount(pdf, c.owner, c.user), c.expected == kWritten ? 3 : 0);
}

const std::string kUser = Corpus::kAccentedUser;
const std::string kOwner = Corpus::kAccentedOwner;
// One letter away from kAccentedUser, and ö has a single-byte form just as ä has. The wrong
// password therefore goes through the same conversions as the right one and must fail after all of
// them were tried.
const std::string kWrong = "p\xC3\xB6sswort";  // pösswort

// For each kind of encryption the right user and owner passwords must open the copy, a wrong one
// must give kCannotOpen and none at all kPasswordRequired. The SASLprep copy has to open both with
// the text as typed and with the form that was stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, NonAsciiPasswords,
    testing::Values(
        PasswordCase{"rc4_40_user", &Corpus::accented40, "", kUser, kWritten},
        PasswordCase{"rc4_40_owner", &Corpus::accented40, kOwner, "", kWritten},
        PasswordCase{"rc4_40_wrong", &Corpus::accented40, "", kWrong, kCannotOpen},
        PasswordCase{"rc4_40_none", &Corpus::accented40, "", "", kPasswordRequired},
        PasswordCase{"rc4_128_user", &Corpus::accented128, "", kUser, kWritten},
        PasswordCase{"rc4_128_owner", &Corpus::accented128, kOwner, "", kWritten},
        PasswordCase{"rc4_128_wrong", &Corpus::accented128, kWrong, kWrong, kCannotOpen},
        PasswordCase{"rc4_128_none", &Corpus::accented128, "", "", kPasswordRequired},
        PasswordCase{"aes_256_user", &Corpus::accented256, "", kUser, kWritten},
        PasswordCase{"aes_256_owner", &Corpus::accented256, kOwner, "", kWritten},
        PasswordCase{"aes_256_both", &Corpus::accented256, kOwner, kUser, kWritten},
        PasswordCase{"aes_256_wrong", &Corpus::accented256, "", kWrong, kCannotOpen},
        PasswordCase{"aes_256_none", &Corpus::accented256, "", "", kPasswordRequired},
        PasswordCase{"aes_128_pdfdoc_letters", &Corpus::pdfDocOnly128, "", Corpus::kPdfDocUser, kWritten},
        PasswordCase{"aes_128_latin1_letters", &Corpus::latin1Only128, "", Corpus::kLatin1User, kWritten},
        PasswordCase{"aes_128_stored_as_utf8", &Corpus::utf8Bytes128, "", kUser, kWritten},
        PasswordCase{"aes_256_greek", &Corpus::greek256, "", Corpus::kGreekUser, kWritten},
        PasswordCase{"aes_256_greek_wrong", &Corpus::greek256, "", kWrong, kCannotOpen},
        PasswordCase{"aes_256_saslprep_user_typed", &Corpus::saslPrep256, "", Corpus::kSaslPrepUser, kWritten},
        PasswordCase{"aes_256_saslprep_user_stored", &Corpus::saslPrep256, "", "SaSLprep", kWritten},
        PasswordCase{"aes_256_saslprep_owner_typed", &Corpus::saslPrep256, Corpus::kSaslPrepOwner, "", kWritten},
        PasswordCase{"aes_256_saslprep_both_typed", &Corpus::saslPrep256, Corpus::kSaslPrepOwner, Corpus::kSaslPrepUser,
                     kWritten},
        PasswordCase{"aes_256_saslprep_wrong", &Corpus::saslPrep256, "", kWrong, kCannotOpen}),
    [](const auto& info) { return std::string(info.param.name); });

// SingleByteForms gives the pairs to try when a document stores its passwords with one byte per
// character: first both in PDFDocEncoding, then both in Latin-1.
TEST(NonAsciiPasswords, SingleByteForms) {
    struct Case {
        const char* name;
        std::string owner, user;
        // The order counts, as the vectors are compared element by element.
        std::vector<PasswordPair> forms;
    };
    // In the third case the euro sign is A0 in PDFDocEncoding and missing from Latin-1, while the
    // no-break space is A0 in Latin-1 and missing from PDFDocEncoding. A password an encoding
    // cannot express stays as typed, so two mixed pairs result. Equal pairs are listed once, as
    // with Latin letters that have the same byte in both, and a pair that equals the typed one is
    // left out. Text that is not valid UTF-8, overlong forms included, is not converted.
    const Case cases[] = {
        {"ascii_has_none", "owner", "user", {}},
        {"latin_letters_same_in_both", kOwner, kUser, {{"Eigent\xFCmer", "p\xE4sswort"}}},
        {"each_in_its_own_encoding", "\xE2\x82\xAC", "\xC2\xA0", {{"\xA0", "\xC2\xA0"}, {"\xE2\x82\xAC", "\xA0"}}},
        {"pdfdoc_only", "", Corpus::kPdfDocUser, {{"", "c\x9Cur\xA0"}}},
        {"latin1_only", "", Corpus::kLatin1User, {{"", "caf\xE9\xA0x"}}},
        {"greek_has_none", "", Corpus::kGreekUser, {}},
        {"one_of_two_converts", Corpus::kGreekUser, kUser, {{Corpus::kGreekUser, "p\xE4sswort"}}},
        {"not_utf8_has_none", "", "p\xE4sswort", {}},
        {"overlong_has_none", "", "\xC0\xA9", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SingleByteForms(c.owner, c.user), c.forms) << c.name;
}

// The SASLprep form comes first, and only when it differs from the text as typed.
TEST(NonAsciiPasswords, PasswordForms) {
    struct Case {
        const char* name;
        std::string owner, user;
        std::vector<PasswordPair> forms;
    };
    const std::string decomposed = "pa\xCC\x88sswort";  // a + combining diaeresis: NFKC makes it ä
    // The single-byte forms are made from the text as typed, not from the prepared one. The
    // decomposed password shows it: its prepared form is kUser, which would have the byte form
    // p\xE4sswort, yet only the prepared form is listed, since the combining mark itself has no
    // single byte. For "ªä" the prepared "aä" comes first, then AA E4.
    const Case cases[] = {
        {"ascii_has_none", "owner", "user", {}},
        {"prepared_already", "Own er", "SaSLprep", {}},
        // Latin-1 holds ª and the soft hyphen; the em space has no single byte.
        {"typed_user", "", Corpus::kSaslPrepUser, {{"", "SaSLprep"}, {"", "S\xAASL\xADprep"}}},
        {"typed_both",
         Corpus::kSaslPrepOwner,
         Corpus::kSaslPrepUser,
         {{"Own er", "SaSLprep"}, {Corpus::kSaslPrepOwner, "S\xAASL\xADprep"}}},
        {"composed_then_single_bytes", "", decomposed, {{"", kUser}}},
        {"single_bytes_after_prepared", "", "\xC2\xAA\xC3\xA4", {{"", "a\xC3\xA4"}, {"", "\xAA\xE4"}}},
        {"unchanged_keeps_single_bytes", kOwner, kUser, {{"Eigent\xFCmer", "p\xE4sswort"}}},
        // A control character is prohibited: that text stays as typed.
        {"prohibited_stays", "", "\x07\xE2\x80\x83", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PasswordForms(c.owner, c.user), c.forms) << c.name;
    EXPECT_EQ(SaslPrepared(Corpus::kSaslPrepUser), "SaSLprep");
    // nullopt means that the text is prohibited, which is different from a text that preparation
    // leaves unchanged.
    EXPECT_EQ(SaslPrepared("\x07"), std::nullopt);
}

TEST(ResultCodes, FormatOutsideItsRangeIsRefusedBeforeAnythingIsRead) {
    TempDir out;
    Engine engine;
    // Both settings run from 0 to 2. Each pair puts one of them just outside, at 3 or -1, and
    // keeps the other valid, so each check is tested alone.
    for (auto [eol, enc] : {std::pair{3, 2}, {-1, 2}, {1, 3}, {1, -1}}) {
        Settings s = Utf8Lf();
        s.lineEnd = eol;
        s.encoding = enc;
        s.outputFileName = out / "x.txt";
        EXPECT_EQ(engine.convert(C().plain, s), kInvalidFormat) << eol << " " << enc;
        // A missing document would give kCannotOpen if it were looked at first, so kInvalidFormat
        // here proves the order of the checks.
        EXPECT_EQ(engine.convert(C().missing, s), kInvalidFormat);
        EXPECT_FALSE(FileExists(out / "x.txt"));
    }
}

TEST(ResultCodes, OutputThatCannotBeCreated) {
    TempDir out;
    Engine engine;
    // Three ways to name a place where no file can be made: a path through folders that do not
    // exist, a folder given by its slash that does not exist, and an existing folder.
    for (const std::string& target : {out / "no/such/folder/x.txt", out / "nofolder/", out.path()}) {
        Settings s = Utf8Lf();
        // Cuts off the final slash that would make this a folder to write into. What is left is
        // taken as a file name, and no file can replace the folder of that name.
        s.outputFileName = target == out.path() ? out.path().substr(0, out.path().size() - 1) : target;
        EXPECT_EQ(engine.convert(C().plain, s), kCannotCreateOutput) << target;
    }
}

// A text that cannot be written for lack of space fails as its output file.
TEST(ResultCodes, OutputThatCannotBeWrittenIsTheOutputFilesFailure) {
    Engine engine;
    Settings s = Utf8Lf();
    // On Linux this device can be opened for writing, but each write to it fails with ENOSPC, so
    // the failure comes with the writing and not with the opening.
    s.outputFileName = "/dev/full";
    EXPECT_EQ(engine.convert(C().manyPages, s), kCannotCreateOutput);
}

// A file with a cross-reference table and a catalog, but no readable page tree.
std::string PdfWithoutPageTree(const std::string& catalog, const std::string& pages) {
    // Builds the file with right offsets, so the only thing wrong with it is the page tree. A slip
    // in the offsets would make the reader rebuild the table and test something else.
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (const std::string& object : {catalog, pages}) {
        // The offset has to be taken before the object is appended. After the push the vector's
        // size is also the object's number: the catalog becomes object 1, named by /Root, and the
        // pages object 2.
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Three entries, for the free object 0 and the two objects. PDF fixes an entry at 20 bytes,
    // line end included, which is why a space stands before the newline.
    out += "xref\n0 3\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Ten digits, a space, five digits, a space, the letter n, a space and the newline make
        // the 20 bytes. The buffer of 32 holds them with the final zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    return out + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// pdftotext calls these errors too: no text file, and no success.
TEST(ResultCodes, APageTreeThatCannotBeReadIsADamagedDocument) {
    TempDir dir;
    // In the first document the catalog does not mention its pages object; in the second it does,
    // but the object is a number and not a dictionary.
    const std::vector<std::string> documents = {
        PdfWithoutPageTree("<< /Type /Catalog >>", "<< /Type /Pages /Kids [] /Count 0 >>"),
        PdfWithoutPageTree("<< /Type /Catalog /Pages 2 0 R >>", "42"),
    };
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string pdf = dir / ("tree" + std::to_string(i) + ".pdf");
        WriteFile(pdf, documents[i]);
        Engine engine;
        EXPECT_EQ(engine.pageCount(pdf, "", ""), 0) << i;
        Settings s = Utf8Lf();
        s.outputFileName = dir / ("tree" + std::to_string(i) + ".txt");
        EXPECT_EQ(engine.convert(pdf, s), kCannotOpen) << i;
        EXPECT_FALSE(FileExists(s.outputFileName)) << i;
    }
}

TEST(ResultCodes, FolderGivenAsThePdf) {
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf();
    s.outputFileName = out / "x.txt";
    // A folder exists but gives no bytes, so it counts as a file that cannot be opened. It must
    // not end as kNotPdf, the code for a file that was read and turned out to be something else.
    EXPECT_EQ(engine.convert(out.path(), s), kCannotOpen);
    EXPECT_EQ(engine.pageCount(out.path(), "", ""), 0);
}

// Redirects descriptor 2 itself instead of a C++ stream, so that a message is caught however the
// library writes it.
TEST(ResultCodes, PopplersMessagesStayInside) {
    TempDir out;
    const std::string captured = out / "stderr.txt";
    // Text still buffered from before would otherwise be written after the switch and be taken for
    // a message of the engine.
    std::fflush(stderr);
    // Keeps the real standard error for the way back. Nothing between here and the restoring may
    // leave the test early, or the rest of the program would write its errors into the captured
    // file; hence no ASSERT in between.
    const int saved = ::dup(2);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    {
        // The engine lives in an inner block, so its destructor runs while the output is still
        // captured.
        Engine engine;
        Settings s = Utf8Lf();
        s.outputFileName = out / "x.txt";
        for (const std::string& pdf :
             {C().broken, C().damaged, C().notPdf, C().headerless, C().unreadablePage, C().pageTreeLoop, C().staleXref})
            engine.convert(pdf, s);
        // The encrypted document adds two more ways to fail: no password at all, then a wrong one.
        if (!C().both.empty()) {
            engine.convert(C().both, s);
            s.userPassword = "wrong";
            engine.convert(C().both, s);
        }
    }
    // Pushes out what stdio still holds while descriptor 2 leads to the file; later it would go to
    // the real standard error and be missed.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    EXPECT_EQ(ReadFile(captured), "");
}

// ---- text against pdftotext ------------------------------------------------------

struct ReferenceCase {
    const char* name;
    std::string Corpus::*file;
    // Stays null when pdftotext can read the file itself. It is set for documents that only the
    // engine repairs; the text is then compared with that of an intact document with the same
    // pages.
    std::string Corpus::*reference = nullptr;  // what pdftotext reads where it cannot read file
};

class MatchesPdftotext : public testing::TestWithParam<ReferenceCase> {};

// pdftotext writes the U+0000 characters of a page; the engine drops them (and only them).
std::string WithoutNul(std::string s) {
    std::erase(s, '\0');
    return s;
}

// The layout is pdftotext's to the byte; the reading text has every word pdftotext
// writes, and a form feed where it has one.
TEST_P(MatchesPdftotext, LayoutByteForByteReadingTextEveryWord) {
    // The two modes are held to different standards. Layout must equal pdftotext's output byte for
    // byte. In reading order the lines may be joined or split elsewhere, so only the sorted
    // characters and the number of form feeds are compared.
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    const std::string& pdf = C().*GetParam().file;
    const std::string& reference = GetParam().reference ? C().*GetParam().reference : pdf;
    // Only the case with the cross-reference stream can have an empty path here; its reference
    // comes from qpdf too, so one check covers both.
    if (pdf.empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir out;
    Engine engine;
    EXPECT_EQ(ConvertTo(engine, pdf, Utf8Lf(true), out).text, WithoutNul(pmtest::Pdftotext(reference, {"-layout"})));
    const std::string reading = ConvertTo(engine, pdf, Utf8Lf(false), out).text;
    const std::string theirs = WithoutNul(pmtest::Pdftotext(reference));
    EXPECT_EQ(pmtest::Characters(reading), pmtest::Characters(theirs));
    // Characters keeps only letters and digits, so a lost or doubled page end would go unnoticed
    // without this count.
    EXPECT_EQ(std::count(reading.begin(), reading.end(), '\f'), std::count(theirs.begin(), theirs.end(), '\f'));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, MatchesPdftotext,
    testing::Values(ReferenceCase{"plain", &Corpus::plain}, ReferenceCase{"ligatures", &Corpus::ligatures},
                    ReferenceCase{"accented", &Corpus::accented}, ReferenceCase{"non_latin", &Corpus::nonLatin},
                    ReferenceCase{"two_columns", &Corpus::twoColumns}, ReferenceCase{"many_pages", &Corpus::manyPages},
                    ReferenceCase{"blank_page", &Corpus::withBlank}, ReferenceCase{"damaged", &Corpus::damaged},
                    ReferenceCase{"outside_the_crop_box", &Corpus::cropped},
                    ReferenceCase{"nul_character", &Corpus::withNul}, ReferenceCase{"no_header", &Corpus::headerless},
                    ReferenceCase{"mark_too_late", &Corpus::lateMark},
                    ReferenceCase{"unreadable_page", &Corpus::unreadablePage},
                    ReferenceCase{"page_tree_loop", &Corpus::pageTreeLoop},
                    ReferenceCase{"stale_startxref", &Corpus::staleXref, &Corpus::staleXrefWhole},
                    ReferenceCase{"trailer_keyword_lost", &Corpus::trailerLost, &Corpus::plain},
                    ReferenceCase{"only_the_catalog_names_the_root", &Corpus::catalogOnly, &Corpus::plain},
                    ReferenceCase{"xref_stream_startxref_inside_an_object", &Corpus::xrefStreamMisplaced,
                                  &Corpus::objectStreams},
                    ReferenceCase{"blank_pages_only", &Corpus::blankPages}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, OneFormFeedPerPageAndABlankPageIsJustThat) {
    TempDir out;
    Engine engine;
    const std::string text = ConvertTo(engine, C().withBlank, Utf8Lf(true), out).text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3);
    // Page 1 ends with a form feed and the blank page 2 adds nothing but its own, so the two stand
    // next to each other.
    EXPECT_NE(text.find("\f\f"), std::string::npos);
    EXPECT_EQ(text.back(), '\f');
    EXPECT_NE(text.find("Before the blank page."), std::string::npos);
}

// Over the media box, as pdftotext reads: margins, marks and a crop box beside the page.
TEST(Text, WhatLiesOutsideTheCropBoxIsKept) {
    TempDir out;
    Engine engine;
    // Both modes are checked, as each could apply the crop box on its own.
    for (bool layout : {true, false}) {
        const std::string text = ConvertTo(engine, C().cropped, Utf8Lf(layout), out).text;
        for (const char* line : {"Inside the crop box", "a line number in the margin", "printer's mark below the trim",
                                 "A crop box that does not meet the media box."})
            EXPECT_NE(text.find(line), std::string::npos) << line << " in layout " << layout << ":\n" << text;
    }
}

TEST(Text, ANulCharacterIsDroppedAndThePageGoesOn) {
    TempDir out;
    Engine engine;
    for (bool layout : {true, false}) {
        const std::string text = ConvertTo(engine, C().withNul, Utf8Lf(layout), out).text;
        // A std::string knows its length, so the search goes on past a zero byte in the middle,
        // where a C string function would stop.
        EXPECT_EQ(text.find('\0'), std::string::npos) << layout;
        EXPECT_NE(text.find("characterAand the rest of the line."), std::string::npos) << layout << ":\n" << text;
        EXPECT_NE(text.find("A second line after it."), std::string::npos) << layout;
        // The form feed at the end shows that the page was written to its end and not cut off
        // where the character stood.
        EXPECT_EQ(text.back(), '\f') << layout;
    }
}

// The page count is the document's, as pdftotext's; a page poppler cannot read
// is not written at all, not even its form feed.
TEST(Text, APageThatCannotBeReadWritesNothing) {
    TempDir out;
    Engine engine;
    // Both documents count 2 pages, of which one can be read, so there is one form feed with page
    // breaks and none without.
    for (std::string Corpus::*file : {&Corpus::unreadablePage, &Corpus::pageTreeLoop}) {
        EXPECT_EQ(engine.pageCount(C().*file, "", ""), 2);
        for (bool breaks : {true, false}) {
            Settings s = Utf8Lf();
            s.noPageBreaks = !breaks;
            const std::string text = ConvertTo(engine, C().*file, s, out).text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), breaks ? 1 : 0) << C().*file;
            EXPECT_NE(text.find(" page"), std::string::npos) << C().*file;
            s.simpleHtml = true;
            const std::string html = ConvertTo(engine, C().*file, s, out).text;
            // Reading order puts a page into a div, layout mode into a pre element, which is what
            // HtmlBlocks looks for. A second block would mean that the unreadable page left an
            // empty one behind.
            const std::size_t block = html.find("<div class=\"page\">");
            EXPECT_NE(block, std::string::npos) << C().*file;
            EXPECT_EQ(html.find("<div class=\"page\">", block + 1), std::string::npos) << C().*file;
        }
    }
}

// A page poppler finds a dictionary for is read, however blank; a range of
// pages it finds none for is a damaged document.
TEST(ResultCodes, ARangeWithNoPageToReadIsADamagedDocument) {
    TempDir out;
    Engine engine;
    // The document has 2 pages and page 2 cannot be read. Range 2-2 has nothing to read and fails,
    // and so does 2-9, which is cut to 2-2. Range 7-9 begins after the end and selects no page at
    // all; that is no damage, and an empty text is written.
    struct Range {
        int first, last;
        Result expected;
    };
    for (const Range r :
         {Range{2, 2, kCannotOpen}, Range{1, 1, kWritten}, Range{2, 9, kCannotOpen}, Range{7, 9, kWritten}}) {
        Settings s = Utf8Lf();
        s.firstPage = r.first;
        s.lastPage = r.last;
        s.outputFileName = out / ("range" + std::to_string(r.first) + "-" + std::to_string(r.last) + ".txt");
        EXPECT_EQ(engine.convert(C().unreadablePage, s), r.expected) << r.first << "-" << r.last;
        EXPECT_EQ(FileExists(s.outputFileName), r.expected == kWritten) << r.first << "-" << r.last;
    }
}

TEST(Text, ColumnsStaySideBySideOnlyInLayoutMode) {
    TempDir out;
    Engine engine;
    const std::string layout = ConvertTo(engine, C().twoColumns, Utf8Lf(true), out).text;
    const std::string reading = ConvertTo(engine, C().twoColumns, Utf8Lf(false), out).text;
    EXPECT_NE(layout.find("Left column 1.0 text"), std::string::npos);
    const size_t line = layout.find("Left column 1.0 text");
    // The right column's text comes before the newline that ends the left column's line, so both
    // stand on the same line.
    EXPECT_LT(layout.find("right column 1.0 words"), layout.find('\n', line));
    EXPECT_GT(reading.find("right column 1.0 words"), reading.find("Left column 1.11 text"));
}

// Compares two conversions by the engine, so the repair is still tested where pdftotext is not
// installed.
TEST(Text, DamagedFileGivesTheTextOfTheIntactOne) {
    TempDir out;
    Engine engine;
    EXPECT_EQ(ConvertTo(engine, C().damaged, Utf8Lf(true), out).text,
              ConvertTo(engine, C().plain, Utf8Lf(true), out).text);
}

// ---- encodings, line ends, html ---------------------------------------------------

struct EncodingCase {
    const char* name;
    std::string Corpus::*file;
    int encoding;
    // Given as bytes in the output encoding, so an é is the single byte E9 in a Latin-1 case.
    std::string expected;  // a line of the output
};

class Encodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, WriteTheMappedText) {
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf(true);
    s.encoding = GetParam().encoding;
    const std::string text = ConvertTo(engine, C().*GetParam().file, s, out).text;
    // The newline ties the match to the end of a line, so anything left over behind the mapped
    // text makes the case fail.
    EXPECT_NE(text.find(GetParam().expected + "\n"), std::string::npos) << text;
    if (s.encoding == 1) {
        // The cast is needed because char may be signed: the byte E9 would then be negative, count
        // as less than 0x80 and pass.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    }
}

// UTF-8 keeps ligatures as the characters they are, while Latin-1 and ASCII7 spell them out. A
// letter with no counterpart becomes one question mark, so the Greek words keep their length and
// the space between them. Some literals are split because a hex escape takes in all hex digits
// that follow: \x83 followed directly by the c of "cient" would be read as one longer escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encodings,
    testing::Values(EncodingCase{"ligatures_utf8", &Corpus::ligatures, 2,
                                 "\xEF\xAC\x81nd the \xEF\xAC\x82oor, o\xEF\xAC\x80 and "
                                 "e\xEF\xAC\x83"
                                 "cient"},
                    EncodingCase{"ligatures_latin1", &Corpus::ligatures, 0, "find the floor, off and efficient"},
                    EncodingCase{"quotes_ascii7", &Corpus::ligatures, 1, "\"double\" and 'single' quotes"},
                    EncodingCase{"dashes_latin1", &Corpus::ligatures, 0, "en-dash and em-dash"},
                    EncodingCase{"bullet_ascii7", &Corpus::ligatures, 1, "* a bullet item"},
                    EncodingCase{"accents_latin1", &Corpus::accented, 0,
                                 "Caf\xE9 cr\xE8me br\xFBl\xE9"
                                 "e, na\xEFve"},
                    EncodingCase{"accents_ascii7", &Corpus::accented, 1, "Cafe creme brulee, naive"},
                    EncodingCase{"sharp_s_ascii7", &Corpus::accented, 1, "Angstrom Uber Strasse"},
                    EncodingCase{"beyond_latin1", &Corpus::accented, 0,
                                 "?\xF3"
                                 "d? i ?koda"},
                    EncodingCase{"greek_ascii7", &Corpus::nonLatin, 1, "???????? ???????"},
                    EncodingCase{"cyrillic_utf8", &Corpus::nonLatin, 2,
                                 "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEnds, EveryLineEndsInTheChosenStyle) {
    TempDir out;
    Engine engine;
    const std::string lf = ConvertTo(engine, C().plain, Utf8Lf(true), out).text;
    const auto lines = std::count(lf.begin(), lf.end(), '\n');
    Settings s = Utf8Lf(true);
    s.lineEnd = 0;
    const std::string dos = ConvertTo(engine, C().plain, s, out).text;
    // Ties the setting to the function: converting with CR LF must give the same bytes as
    // converting with LF and changing the line ends afterwards.
    EXPECT_EQ(dos, ApplyLineEnds(lf, LineEnd::Dos));
    EXPECT_EQ(std::count(dos.begin(), dos.end(), '\n'), lines);
    // As many CRs as LFs, and as many as the LF text has lines, means that no line end was doubled
    // or left out.
    EXPECT_EQ(std::count(dos.begin(), dos.end(), '\r'), lines);
    s.lineEnd = 2;
    const std::string mac = ConvertTo(engine, C().plain, s, out).text;
    EXPECT_EQ(std::count(mac.begin(), mac.end(), '\n'), 0);
    EXPECT_EQ(std::count(mac.begin(), mac.end(), '\r'), lines);
}

// The blocks of a simple HTML file, unescaped.
std::vector<std::string> HtmlBlocks(const std::string& html) {
    std::vector<std::string> blocks;
    // Matches the pages of layout mode only. The newline after the tag belongs to the marker and
    // so is not part of the block.
    const std::string open = "<pre class=\"page\">\n";
    for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
        at += open.size();
        // The first closing tag is the page's own, since a < in the text is written as &lt; and
        // cannot form a tag.
        std::string block = html.substr(at, html.find("</pre>", at) - at);
        // The ampersand has to come last. A page that shows the text &lt; is written as &amp;lt;
        // and must come back as &lt;; with &amp; replaced first, it would turn into a plain <.
        for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
            // The search goes on behind the character just put in, so an ampersand that was
            // restored is not read again as the start of an entity: &amp;amp; becomes &amp; and
            // stays so.
            for (size_t p = block.find(entity); p != std::string::npos; p = block.find(entity, p + 1))
                block.replace(p, std::string(entity).size(), c);
        }
        blocks.push_back(block);
    }
    return blocks;
}

struct HtmlCase {
    const char* name;
    int encoding;
    const char* charset;
    bool pageBreaks;
};

class SimpleHtml : public testing::TestWithParam<HtmlCase> {};

TEST_P(SimpleHtml, OneEscapedBlockPerPageInTheEncoding) {
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf(true);
    s.encoding = GetParam().encoding;
    s.simpleHtml = true;
    s.noPageBreaks = !GetParam().pageBreaks;
    const std::string html = ConvertTo(engine, C().plain, s, out).text;
    // The plain text is converted as UTF-8 whatever the case, and mapped with Encode further down,
    // so the page and the text file must agree on the mapping.
    const std::string text = ConvertTo(engine, C().plain, Utf8Lf(true), out).text;

    // rfind with position 0 can only match at the very start, so this checks how the file begins
    // without searching all of it.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html>\n<head>\n", 0), 0u);
    EXPECT_NE(html.find(std::string("<meta charset=\"") + GetParam().charset + "\">"), std::string::npos);
    EXPECT_NE(html.find("<title>plain.pdf</title>"), std::string::npos);
    EXPECT_EQ(html.find('\f'), std::string::npos);
    // The closing lines are 16 bytes long: twice a tag of 7 characters and a newline.
    EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");
    // Page breaks are a matter of the style sheet in HTML, so the style element is there only when
    // they are wanted.
    EXPECT_EQ(html.find("<style>") != std::string::npos, GetParam().pageBreaks);
    const std::vector<std::string> blocks = HtmlBlocks(html);
    // One block for each of plain's 3 pages, with or without page breaks: the setting changes the
    // style, not the division into pages.
    ASSERT_EQ(blocks.size(), 3u);
    std::string joined;
    for (const std::string& b : blocks) joined += b;
    EXPECT_EQ(joined, Encode(WithoutFormFeeds(text), static_cast<Encoding>(s.encoding)));
    EXPECT_NE(html.find("&lt;tags&gt; &amp; &quot;quotes&quot;"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimpleHtml,
                         testing::Values(HtmlCase{"utf8", 2, "UTF-8", true}, HtmlCase{"latin1", 0, "ISO-8859-1", false},
                                         HtmlCase{"ascii7", 1, "US-ASCII", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimpleHtml, AccentsInTheChosenEncodingAndDosLineEnds) {
    TempDir out;
    Engine engine;
    Settings s;
    s.encoding = 0;
    s.lineEnd = 0;
    s.simpleHtml = true;
    // The folder is given instead of a file, so the name comes from the PDF and its ending from
    // simpleHtml.
    s.outputFileName = out.path();
    std::string written;
    ASSERT_EQ(engine.convert(C().accented, s, &written), kWritten);
    EXPECT_EQ(written, out / "accented.html");
    const std::string html = ReadFile(written);
    EXPECT_NE(html.find("Caf\xE9 cr\xE8me"), std::string::npos);
    // Equal numbers of CR and LF over the whole file show that the HTML frame around the text uses
    // the chosen line ends too, not just the text.
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), std::count(html.begin(), html.end(), '\r'));
}

// Greek and Cyrillic in a Latin1 or ASCII7 page come out as references the browser shows.
TEST(SimpleHtml, WhatTheEncodingLacksIsAReference) {
    TempDir out;
    Engine engine;
    for (int encoding : {0, 1}) {
        Settings s = Utf8Lf(true);
        s.encoding = encoding;
        s.simpleHtml = true;
        const std::string html = ConvertTo(engine, C().nonLatin, s, out).text;
        // A plain text file gets question marks for these letters. The HTML frame contains none
        // itself, so a single one found here comes from a letter that was lost.
        EXPECT_EQ(html.find('?'), std::string::npos) << html;
        // "Привет мир" (U+041F U+0440 U+0438 U+0432 U+0435 U+0442)
        EXPECT_NE(html.find("&#1055;&#1088;&#1080;&#1074;&#1077;&#1090; &#1084;&#1080;&#1088;"), std::string::npos)
            << html;
        // References use the decimal code point: the Greek capital epsilon, U+0395, is 917.
        EXPECT_NE(html.find("&#917;&#955;&#955;&#951;&#957;"), std::string::npos) << html;
    }
}

// ---- wrapping, page breaks, page ranges ---------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each piece is cut without its newline, and the next search starts right after it, so empty
    // lines come out as empty strings.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // What follows the last newline is added even when it is empty: a text of one finished line
    // gives two entries.
    lines.push_back(text.substr(start));
    return lines;
}

// Wrapping may turn a space into a line end, so texts before and after it can only be compared
// without blanks. A lost or doubled character still shows.
std::string WithoutBlanks(std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return s;
}

struct WrapCase {
    const char* name;
    bool layout;
    int max;
};

class Wrapping : public testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, NoLineLongerAndNothingLost) {
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf(GetParam().layout);
    const std::string plain = ConvertTo(engine, C().twoColumns, s, out).text;
    s.maxLineLength = GetParam().max;
    const std::string wrapped = ConvertTo(engine, C().twoColumns, s, out).text;
    // Form feeds go first, since they are page marks and would count towards a line's length. The
    // length is in bytes, which equals characters only for ASCII text.
    for (const std::string& line : Lines(WithoutFormFeeds(wrapped)))
        EXPECT_LE(line.size(), static_cast<size_t>(GetParam().max)) << line;
    EXPECT_EQ(WithoutBlanks(wrapped), WithoutBlanks(plain));
    // The document has two pages, and wrapping must neither drop nor add a page end.
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\f'), 2);
    // Makes sure that something was wrapped at all; otherwise an ignored setting could pass
    // wherever the lines are short.
    EXPECT_GT(Lines(wrapped).size(), Lines(plain).size());
}

// A limit of 1 is the extreme case: each word has to be broken between its letters.
INSTANTIATE_TEST_SUITE_P(Cases, Wrapping,
                         testing::Values(WrapCase{"layout_40", true, 40}, WrapCase{"layout_7", true, 7},
                                         WrapCase{"reading_order_12", false, 12}, WrapCase{"single", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    int first, last;
    int from, to;  // the pages expected, 1-based; to < from = none
};

class PageRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(PageRanges, SelectAndCutToTheDocument) {
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    const RangeCase& r = GetParam();
    TempDir out;
    Engine engine;
    for (bool breaks : {true, false}) {
        Settings s = Utf8Lf(true);
        s.firstPage = r.first;
        s.lastPage = r.last;
        s.noPageBreaks = !breaks;
        std::string expected;
        // A range without pages expects an empty text, and the conversion still has to report
        // kWritten. pdftotext is not asked in that case.
        if (r.to >= r.from)
            expected =
                pmtest::Pdftotext(C().plain, {"-layout", "-f", std::to_string(r.from), "-l", std::to_string(r.to)});
        // Without page breaks the output is the same text less its form feeds; nothing takes their
        // place.
        if (!breaks) expected = WithoutFormFeeds(expected);
        const Converted c = ConvertTo(engine, C().plain, s, out);
        ASSERT_EQ(c.result, kWritten);
        EXPECT_EQ(c.text, expected) << "page breaks " << breaks;
    }
}

// Zero and negative bounds are open: -4 to -1 selects all 3 pages. A last page beyond the end is
// cut, so 2 to 99 gives pages 2 and 3. A range that starts beyond the end or runs backwards is
// empty.
INSTANTIATE_TEST_SUITE_P(Cases, PageRanges,
                         testing::Values(RangeCase{"all", 0, 0, 1, 3}, RangeCase{"middle", 2, 2, 2, 2},
                                         RangeCase{"from_page", 2, 0, 2, 3}, RangeCase{"to_page", 0, 2, 1, 2},
                                         RangeCase{"last_beyond", 2, 99, 2, 3}, RangeCase{"first_beyond", 7, 9, 1, 0},
                                         RangeCase{"reversed", 3, 2, 1, 0},
                                         RangeCase{"negative_is_open", -4, -1, 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- output naming ----------------------------------------------------------------

TEST(OutputNaming, BesideInAFolderOrAsGiven) {
    TempDir dir;
    // The dot inside the name shows that only the last ending is replaced: report.v2.pdf becomes
    // report.v2.txt and not report.txt.
    const std::string pdf = dir / "report.v2.pdf";
    WriteFile(pdf, ReadFile(C().plain));
    vbk::test::MakeFolders(dir / "into");
    // A name that ends in a slash is a folder and gets the PDF's name; an empty one means beside
    // the PDF. The html flag picks the ending only for derived names, so named.out stays as given.
    struct Case {
        std::string outputFileName;
        bool html;
        std::string expected;
    } cases[] = {{"", false, dir / "report.v2.txt"},
                 {"", true, dir / "report.v2.html"},
                 {dir / "into/", false, dir / "into/report.v2.txt"},
                 {dir / "into/", true, dir / "into/report.v2.html"},
                 {dir / "into/named.out", true, dir / "into/named.out"}};
    Engine engine;
    for (const Case& c : cases) {
        // Asks the naming function alone first, then the engine, so the two cannot drift apart.
        EXPECT_EQ(OutputPathFor(pdf, c.outputFileName, c.html), c.expected);
        Settings s = Utf8Lf();
        s.outputFileName = c.outputFileName;
        s.simpleHtml = c.html;
        std::string written;
        ASSERT_EQ(engine.convert(pdf, s, &written), kWritten);
        EXPECT_EQ(written, c.expected);
        EXPECT_TRUE(FileExists(c.expected));
    }
}

TEST(OutputNaming, RelativePathsAreReportedInFull) {
    TempDir dir;
    // The working folder belongs to the whole process. It is restored before the test ends, as
    // later tests and the removal of the temporary folder should not run from inside it.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    WriteFile("doc.pdf", ReadFile(C().plain));
    Engine engine;
    std::string written;
    EXPECT_EQ(engine.convert("doc.pdf", Utf8Lf(), &written), kWritten);
    std::filesystem::current_path(previous);
    EXPECT_EQ(written, dir / "doc.txt");
}

TEST(OutputNaming, AnExistingFileIsReplaced) {
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf();
    s.outputFileName = out / "old.txt";
    // Far longer than the new text, so if the file were overwritten without being shortened, a
    // tail of x would remain.
    WriteFile(s.outputFileName, std::string(100000, 'x'));
    ASSERT_EQ(engine.convert(C().withBlank, s), kWritten);
    // Page 1, its form feed, the blank page's form feed, then page 3 with its own.
    EXPECT_EQ(ReadFile(s.outputFileName), "Before the blank page.\n\n\f\fAfter the blank page.\n\n\f");
    EXPECT_EQ(ReadFile(s.outputFileName).find('x'), std::string::npos);
}

// A link planted at the output path is replaced; what it points to is never written.
TEST(OutputNaming, ALinkAtTheOutputPathIsReplacedNotFollowed) {
    TempDir dir;
    std::filesystem::create_directories(dir / "shared");
    WriteFile(dir / "victim", "precious\n");
    std::filesystem::create_symlink(dir / "victim", dir / "shared/plain.txt");
    // Points to a file that does not exist. Writing through this link would create it, which the
    // last check of the test would notice.
    std::filesystem::create_symlink(dir / "nowhere", dir / "shared/dangling.txt");
    Engine engine;
    Settings s = Utf8Lf();
    for (const char* name : {"plain.txt", "dangling.txt"}) {
        s.outputFileName = dir / (std::string("shared/") + name);
        ASSERT_EQ(engine.convert(C().plain, s), kWritten) << name;
        EXPECT_FALSE(std::filesystem::is_symlink(s.outputFileName)) << name;
        EXPECT_NE(ReadFile(s.outputFileName).find("Third and last page."), std::string::npos) << name;
    }
    EXPECT_EQ(ReadFile(dir / "victim"), "precious\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

// A folder where no new file can be made (immutable, so even root cannot): an
// existing text cannot be replaced whole, so it is kept as it is and the
// document fails; a link is not written through; nothing new appears.
TEST(OutputNaming, WithoutRoomForATemporaryTheOldTextIsKept) {
    TempDir dir;
    // An immutable folder refuses new, renamed and deleted entries, but a file already in it can
    // still be written. Overwriting out.txt in place would therefore work, and the test shows that
    // the engine does not fall back on it.
    const std::string folder = dir / "fixed";
    std::filesystem::create_directories(folder);
    const std::string old(100000, 'x');
    WriteFile(folder + "/out.txt", old);
    std::filesystem::create_symlink(dir / "victim", folder + "/link.txt");
    // Needs privileges and a file system that knows the flag, so a refusal skips the test instead
    // of failing it.
    if (RunProgramQuietly({"/usr/bin/chattr", "+i", folder}) != 0) GTEST_SKIP() << "chattr +i is not possible here";
    Engine engine;
    Settings s = Utf8Lf();
    s.outputFileName = folder + "/out.txt";
    // The three results are only collected here and checked once the flag is off again; a check
    // that left the test early would leave a folder that TempDir cannot delete.
    const Result written = engine.convert(C().plain, s);
    s.outputFileName = folder + "/link.txt";
    const Result throughLink = engine.convert(C().plain, s);
    s.outputFileName = folder + "/new.txt";
    const Result fresh = engine.convert(C().plain, s);
    RunProgramQuietly({"/usr/bin/chattr", "-i", folder});
    EXPECT_EQ(written, kCannotCreateOutput);
    // Compared with == inside EXPECT_TRUE so that a failure does not print 100000 characters.
    EXPECT_TRUE(ReadFile(folder + "/out.txt") == old);
    EXPECT_EQ(throughLink, kCannotCreateOutput);  // a link that cannot be replaced is not written through
    EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
    EXPECT_EQ(fresh, kCannotCreateOutput);
}

// A small file system of its own, unmounted at the end; empty when none can be mounted.
class SmallFileSystem {
public:
    // Mounting needs privileges, so a failure is not an error here; the caller asks mounted() and
    // skips its test.
    SmallFileSystem(const std::string& folder, const std::string& options) : folder_(folder) {
        std::filesystem::create_directories(folder);
        mounted_ = RunProgramQuietly({"/bin/mount", "-t", "tmpfs", "-o", options, "tmpfs", folder}) == 0;
    }
    // The object has to be declared after the TempDir that holds its folder. Locals are destroyed
    // in reverse order, so the file system is unmounted before the folder is deleted.
    ~SmallFileSystem() {
        if (mounted_) RunProgramQuietly({"/bin/umount", folder_});
    }
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// A file system out of inodes: no temporary anywhere on it. The old text keeps
// every byte (it used to be truncated and rewritten in place, which stops at
// the first block a full disk refuses); a new text that fails leaves nothing.
TEST(OutputNaming, OnAFileSystemWithoutInodesTheOldTextIsKept) {
    TempDir dir;
    const std::string folder = dir / "small";
    // Few inodes but plenty of bytes, so creating a file is the thing that fails and not the
    // writing.
    SmallFileSystem fs(folder, "size=4m,nr_inodes=64");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string old = std::string(5000, 'x') + "\n";
    WriteFile(folder + "/out.txt", old);
    // Creates empty files until the system refuses one, which 64 inodes bring about quickly. Each
    // descriptor is closed at once, so the loop does not stop for want of descriptors instead.
    for (int i = 0;; ++i) {
        const int fd = ::open((folder + "/filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) break;
        ::close(fd);
    }
    Engine engine;
    Settings s = Utf8Lf();
    s.outputFileName = folder + "/out.txt";
    EXPECT_EQ(engine.convert(C().manyPages, s), kCannotCreateOutput);
    EXPECT_TRUE(ReadFile(folder + "/out.txt") == old);
    s.outputFileName = folder + "/new.txt";
    EXPECT_EQ(engine.convert(C().manyPages, s), kCannotCreateOutput);
    // The folder had no new.txt before, so the failed conversion must not leave an empty or
    // partial one.
    EXPECT_FALSE(FileExists(folder + "/new.txt"));
}

// Room for a temporary but not for the text: the old text is kept, the document fails.
TEST(OutputNaming, OnAFullDiskTheOldTextIsKept) {
    TempDir dir;
    const std::string folder = dir / "small";
    SmallFileSystem fs(folder, "size=64k");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string old = std::string(5000, 'x') + "\n";
    WriteFile(folder + "/out.txt", old);
    // The unnamed stream is flushed and closed at the end of this statement, before the engine
    // runs. 200000 bytes are more than the 64k of the whole file system, so it is full afterwards.
    std::ofstream(folder + "/filler") << std::string(200000, 'f');  // stops where the disk is full
    Engine engine;
    Settings s = Utf8Lf();
    s.outputFileName = folder + "/out.txt";
    EXPECT_EQ(engine.convert(C().manyPages, s), kCannotCreateOutput);
    EXPECT_TRUE(ReadFile(folder + "/out.txt") == old);
}

// Names up to the file system's limit of 255 bytes, plain or of many-byte
// characters: the temporary name must not be the one that is too long.
TEST(OutputNaming, LongestNamesAreWritten) {
    TempDir dir;
    // Each ä takes two bytes and the ending four. The loop stops at 250 bytes, since one more
    // letter would make 256 in all, so the name has 254 bytes but only 129 characters.
    const std::string umlauts = [] {
        std::string name;
        while (name.size() + 2 + 4 <= 255) name += "\xC3\xA4";
        return name + ".txt";
    }();
    // The names are 255, 246 and 254 bytes long. The middle one still fits by itself, but not once
    // a suffix of ten bytes or more is added to it.
    for (const std::string& name : {std::string(251, 'n') + ".txt", std::string(242, 'n') + ".txt", umlauts}) {
        ASSERT_LE(name.size(), 255u);
        Engine engine;
        Settings s = Utf8Lf();
        s.outputFileName = dir / name;
        EXPECT_EQ(engine.convert(C().plain, s), kWritten) << name.size();
        EXPECT_NE(ReadFile(dir / name).find("Third and last page."), std::string::npos) << name.size();
        // The second round replaces an existing file, so both ways of writing are tested with each
        // name.
        WriteFile(dir / name, "old");  // replaced as well
        EXPECT_EQ(engine.convert(C().plain, s), kWritten) << name.size();
        EXPECT_NE(ReadFile(dir / name).find("Third and last page."), std::string::npos) << name.size();
    }
    // Nothing but the texts is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

struct OverInputCase {
    const char* name;
    const char* pdfName;
    bool html;
    // The output file name given, from the folder and the PDF's path.
    std::function<std::string(const TempDir& dir, const std::string& pdf)> output;
};

class OutputOverInput : public testing::TestWithParam<OverInputCase> {};

// The document is never replaced by its own text, however the output names it.
TEST_P(OutputOverInput, IsRefusedAndThePdfKept) {
    TempDir dir;
    const std::string pdf = dir / GetParam().pdfName;
    const std::string bytes = ReadFile(C().plain);
    WriteFile(pdf, bytes);
    Engine engine;
    Settings s = Utf8Lf();
    s.simpleHtml = GetParam().html;
    // Called after the PDF has been written: the hard link case needs an existing file to link to.
    s.outputFileName = GetParam().output(dir, pdf);
    EXPECT_EQ(engine.convert(pdf, s), kCannotCreateOutput);
    EXPECT_EQ(ReadFile(pdf), bytes);
}

// The derived cases give the document the ending the output would get, so report.txt beside itself
// is report.txt again. The others reach the same file by its own name, by another spelling of the
// path, or through a link.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverInput,
    testing::Values(
        OverInputCase{"derived_txt", "report.txt", false, [](const TempDir&, const std::string&) { return ""; }},
        OverInputCase{"derived_html", "page.html", true,
                      [](const TempDir&, const std::string&) { return std::string(); }},
        OverInputCase{"derived_in_its_folder", "notes.txt", false,
                      [](const TempDir& d, const std::string&) { return d.path() + "/"; }},
        OverInputCase{"named_itself", "self.pdf", false, [](const TempDir&, const std::string& p) { return p; }},
        OverInputCase{"other_spelling", "self.pdf", false,
                      [](const TempDir& d, const std::string&) { return d.path() + "/./self.pdf"; }},
        OverInputCase{"symbolic_link", "self.pdf", false,
                      [](const TempDir& d, const std::string& p) {
                          // A link at the output path is normally replaced, but this one leads to
                          // the document being converted and has to be refused.
                          std::filesystem::create_symlink(p, d / "link.txt");
                          return d / "link.txt";
                      }},
        OverInputCase{"hard_link", "self.pdf", false, [](const TempDir& d, const std::string& p) {
                          // A hard link is a second name for the same file. No comparison of paths
                          // shows that, even with links resolved, only the identity of the file
                          // itself.
                          std::filesystem::create_hard_link(p, d / "hard.txt");
                          return d / "hard.txt";
                      }}));

// ---- one engine, many documents; parallel extraction ----------------------------------

TEST(Batch, OneEngineServesDocumentsOneAfterAnother) {
    TempDir out;
    Engine engine;
    Settings s = Utf8Lf(true);
    s.outputFileName = out.path();
    // Failures stand between good documents, and plain comes back at the end, so anything a failed
    // document leaves in the engine would spoil the next one.
    const std::string docs[] = {C().plain, C().broken, C().accented, C().notPdf, C().nonLatin, C().missing, C().plain};
    const Result expected[] = {kWritten, kCannotOpen, kWritten, kNotPdf, kWritten, kCannotOpen, kWritten};
    for (size_t i = 0; i < std::size(docs); ++i) {
        EXPECT_EQ(engine.pageCount(docs[i], "", "") > 0, expected[i] == kWritten) << docs[i];
        EXPECT_EQ(engine.convert(docs[i], s), expected[i]) << docs[i];
    }
    EXPECT_NE(ReadFile(out / "nonlatin.txt").find("\xD0\x9F"), std::string::npos);
}

TEST(Batch, PageCountThenConvertSeesAFileChangedInBetween) {
    TempDir dir;
    const std::string pdf = dir / "changing.pdf";
    WriteFile(pdf, ReadFile(C().plain));
    Engine engine;
    EXPECT_EQ(engine.pageCount(pdf, "", ""), 3);
    // The same path now holds another document. An engine that keeps what pageCount loaded has to
    // notice the change; the added comment line makes the file longer without touching its pages.
    WriteFile(pdf, ReadFile(C().withBlank) + "\n%% grown\n");
    Settings s = Utf8Lf();
    std::string written;
    ASSERT_EQ(engine.convert(pdf, s, &written), kWritten);
    EXPECT_NE(ReadFile(written).find("After the blank page."), std::string::npos);
}

// The count opened the document with the user password. The conversion is asked without one, so a
// document kept from the count must not be used for it.
TEST(Batch, PasswordsOfThePageCountDoNotOpenTheConversion) {
    if (C().both.empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir out;
    Engine engine;
    EXPECT_EQ(engine.pageCount(C().both, "", "upw"), 3);
    Settings s = Utf8Lf();
    s.outputFileName = out / "x.txt";
    EXPECT_EQ(engine.convert(C().both, s), kPasswordRequired);
    s.userPassword = "upw";
    EXPECT_EQ(engine.convert(C().both, s), kWritten);
}

struct ParallelCase {
    const char* name;
    bool layout;
    bool html;
    // 0 means no wrapping.
    int max;
    int first, last;
};

class Parallel : public testing::TestWithParam<ParallelCase> {};

TEST_P(Parallel, SameBytesAsOneThread) {
    const ParallelCase& p = GetParam();
    TempDir out;
    Settings s = Utf8Lf(p.layout);
    s.simpleHtml = p.html;
    s.maxLineLength = p.max;
    s.firstPage = p.first;
    s.lastPage = p.last;
    // One thread gives the reference, so the test needs no pdftotext and also covers wrapped HTML,
    // which pdftotext could not confirm.
    Engine sequential;
    sequential.setThreadCount(1);
    const std::string expected = ConvertTo(sequential, C().manyPages, s, out).text;
    // Without this check two empty results would count as equal.
    ASSERT_FALSE(expected.empty());
    // Three threads do not divide into a power of two and eight may be more than the machine has
    // cores, so the pages are shared out and put together again in different ways.
    for (unsigned threads : {2u, 3u, 8u}) {
        Engine engine;
        engine.setThreadCount(threads);
        EXPECT_EQ(ConvertTo(engine, C().manyPages, s, out).text, expected) << threads << " threads";
    }
}

// The range runs from page 7 to 41, so the pages handed to the threads do not start at the first
// one.
INSTANTIATE_TEST_SUITE_P(Cases, Parallel,
                         testing::Values(ParallelCase{"layout", true, false, 0, 0, 0},
                                         ParallelCase{"reading_order", false, false, 0, 0, 0},
                                         ParallelCase{"html_wrapped", true, true, 30, 0, 0},
                                         ParallelCase{"range", true, false, 0, 7, 41}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parallel, ManyPagesMatchPdftotext) {
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir out;
    Engine engine;
    engine.setThreadCount(4);
    const std::string text = ConvertTo(engine, C().manyPages, Utf8Lf(true), out).text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), Corpus::kManyPages);
    EXPECT_EQ(text, pmtest::Pdftotext(C().manyPages, {"-layout"}));
}

// The address space a process uses now, in bytes.
std::uint64_t AddressSpaceInUse() {
    // The first number in statm is the total size of the address space, counted in memory pages,
    // hence the multiplication by the page size.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A memory limit that leaves room for one extraction thread's stack but not for
// several: the threads that cannot start must not take the process down, and
// the document still converts, on one thread.
TEST(Parallel, ThreadsThatCannotStartFallBackToOne) {
    TempDir out;
    Engine sequential;
    sequential.setThreadCount(1);
    // Worked out in the parent before any limit is set, so the reference itself does not depend on
    // the memory left.
    const std::string expected = ConvertTo(sequential, C().manyPages, Utf8Lf(true), out).text;
    ASSERT_FALSE(expected.empty());
    // 4 MiB: no thread can start; 12 MiB: the first starts (8 MiB of stack), the next cannot.
    for (const int headroomMiB : {4, 12}) {
        const std::string file = out / ("limited" + std::to_string(headroomMiB) + ".txt");
        // The limit and the malloc settings hold for a whole process, so they are applied in a
        // child and the other tests keep their memory.
        const pid_t pid = ::fork();
        // The child reports only through its exit code. It leaves with _exit, so it neither runs
        // the destructors, which would delete the folder the parent still reads from, nor goes on
        // with the remaining tests.
        if (pid == 0) {
            Engine engine;
            Settings s = Utf8Lf(true);
            s.outputFileName = file;
            // One conversion first, on one thread, leaves a heap that the next one
            // reuses (one arena, nothing handed back), so that under the limit only
            // thread stacks are short and poppler itself does not run out.
            ::mallopt(M_ARENA_MAX, 1);
            ::mallopt(M_MMAP_MAX, 0);
            ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
            engine.setThreadCount(1);
            engine.convert(C().manyPages, s);
            engine.setThreadCount(4);
            engine.pageCount(C().manyPages, "", "");  // loaded before the limit; the conversion reuses it
            // The soft limit is what is in use now plus the headroom: 4 MiB is 4 << 20, or 4194304
            // bytes. It has to be measured after the first conversion and the page count, since
            // their memory must lie below the limit.
            const rlimit limit{AddressSpaceInUse() + (std::uint64_t(headroomMiB) << 20), RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &limit);
            ::_exit(engine.convert(C().manyPages, s) == kWritten ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exception from a thread that cannot start, if nobody catches it, ends the process by
        // a signal. That is the failure this line tells apart from a conversion that merely did
        // not succeed.
        ASSERT_TRUE(WIFEXITED(status)) << headroomMiB << " MiB: ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << headroomMiB << " MiB: not converted";
        // A success code is not enough: pages given to threads that did not start have to be in
        // the text as well, in their places.
        EXPECT_EQ(ReadFile(file), expected) << headroomMiB << " MiB";
    }
}

}  // namespace
