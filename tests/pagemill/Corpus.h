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
    std::string lateMark;    // "%PDF-" only after the first 1024 bytes
    std::string empty;
    std::string missing;
    // Copies of plain, encrypted by qpdf (empty when qpdf is not installed).
    std::string userOnly;    // user password "upw"
    std::string ownerOnly;   // owner password "opw"
    std::string both;        // user "upw", owner "opw"

    static const Corpus& get();
    static constexpr int kManyPages = 60;
};

bool HavePdftotext();
// pdftotext's text of a document with the given extra arguments, UTF-8.
std::string Pdftotext(const std::string& pdf, const std::vector<std::string>& args = {});

}  // namespace pmtest
