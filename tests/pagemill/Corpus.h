// The documents the component tests read, made once per test program in a
// temporary folder: our own PDFs, encrypted copies by qpdf, broken files.
#pragma once

#include "tests/support/TestFiles.h"

#include <string>

namespace pmtest {

struct Corpus {
    vbk::test::TempDir dir;
    std::string plain;       // 3 pages of Latin text
    std::string ligatures;   // ligatures, typographic quotes, dashes, bullets
    std::string accented;    // accented Latin letters
    std::string nonLatin;    // Greek and Cyrillic
    std::string twoColumns;  // reading order and layout differ
    std::string manyPages;   // enough pages to be extracted in parallel
    std::string withBlank;   // page 2 of 3 is blank
    std::string damaged;     // wrong cross-reference offsets; the pages are still there
    std::string broken;      // starts like a PDF, nothing else is right
    std::string notPdf;
    std::string image;     // a PNG named like a PDF
    std::string lateMark;  // "%PDF-" only after the first 1024 bytes
    std::string empty;
    std::string cropped;         // text outside the crop box; a crop box beside the media box
    std::string withNul;         // a character that maps to U+0000 in the middle of a line
    std::string headerless;      // no "%PDF-" line: "%\xE2\xE3\xCF\xD3" and "1 0 obj" open the file
    std::string pageTreeLoop;    // the page tree holds itself; its count says 2
    std::string unreadablePage;  // page 2 sits in an object stream that cannot be inflated
    std::string staleXref;       // startxref leads to the first revision, with no page yet
    std::string staleXrefWhole;  // the same pages written whole
    // Damaged beyond poppler's own rebuild, and repaired (the text is plain's, or objectStreams').
    std::string trailerLost;          // wrong offsets, and the "trailer" keyword gone; its dictionary names the root
    std::string catalogOnly;          // wrong offsets, no trailer at all: only the catalog tells the root
    std::string objectStreams;        // plain rewritten by qpdf into object streams and a cross-reference stream
    std::string xrefStreamMisplaced;  // that copy with startxref in the middle of an object
    // No page that can be read: damaged documents, not empty texts.
    std::string treeToNothing;     // the page tree's only kid is an object the file does not hold
    std::string pageNoDictionary;  // the page tree's only kid is the number 42
    std::string pagesUnreadable;   // the only page sits in an object stream that cannot be inflated
    std::string blankPages;        // two pages with nothing on them: readable, and converted
    std::string missing;
    // Copies of plain, encrypted by qpdf (empty when qpdf is not installed).
    std::string userOnly;   // user password "upw"
    std::string ownerOnly;  // owner password "opw"
    std::string both;       // user "upw", owner "opw"
    // Copies of plain with passwords beyond ASCII (the texts are below), stored
    // as each kind of encryption takes them: one byte a character up to 128 bits.
    std::string accented40, accented128, accented256;  // kAccentedUser, kAccentedOwner
    std::string pdfDocOnly128;                         // kPdfDocUser: letters PDFDocEncoding has and Latin-1 lacks
    std::string latin1Only128;  // kLatin1User: a character PDFDocEncoding lacks, stored as Latin-1
    std::string utf8Bytes128;   // kAccentedUser stored as its UTF-8 bytes, as some tools do
    std::string greek256;       // kGreekUser: no single-byte form at all
    std::string saslPrep256;    // kSaslPrepUser and kSaslPrepOwner in their SASLprep forms

    static constexpr const char* kAccentedUser = "p\xC3\xA4sswort";        // pässwort
    static constexpr const char* kAccentedOwner = "Eigent\xC3\xBCmer";     // Eigentümer
    static constexpr const char* kPdfDocUser = "c\xC5\x93ur\xE2\x82\xAC";  // cœur€
    static constexpr const char* kLatin1User = "caf\xC3\xA9\xC2\xA0x";     // café, no-break space, x
    static constexpr const char* kGreekUser = "\xCE\xBA\xCF\x89\xCE\xB4\xCE\xB9\xCE\xBA\xCF\x8C\xCF\x82";  // κωδικός

    // Typed forms that SASLprep maps: ª to a, a soft hyphen to nothing, an em space to a space.
    static constexpr const char* kSaslPrepUser = "S\xC2\xAASL\xC2\xADprep";  // stored as SaSLprep
    static constexpr const char* kSaslPrepOwner =
        "Own\xE2\x80\x83"
        "er";  // stored as "Own er"

    static const Corpus& get();
    static constexpr int kManyPages = 60;
};

bool HavePdftotext();
// pdftotext's text of a document with the given extra arguments, UTF-8.
std::string Pdftotext(const std::string& pdf, const std::vector<std::string>& args = {});
// The letters and digits of a text (any byte of a multi-byte character counts
// as one), sorted: two texts with the same words in any order, joined or split
// at other places, have the same.
std::string Characters(const std::string& text);

}  // namespace pmtest
