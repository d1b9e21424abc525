// A tiny PDF writer for test fixtures: pages of positioned text lines in one
// simple font, so the tests make every document they read.
#pragma once

#include <string>
#include <vector>

namespace pmtest {

struct TextLine {
    double x = 72;
    double y = 720;
    std::string utf8;  // any characters; at most 128 distinct non-ASCII ones per document
    double size = 12;
};

struct Page {
    std::vector<TextLine> lines;  // none = a blank page
    std::string entries;          // more of the page dictionary, "/CropBox [0 0 300 300]" say
};

// The objects of the document, numbered from 1: the catalog, the page tree, the
// font, then a page and its content stream per page.
std::vector<std::string> PdfObjects(const std::vector<Page>& pages);

constexpr const char* kPdfHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// The objects after header, a cross-reference table and a trailer whose root
// is object 1. With damageXref the cross-reference offsets are wrong, so a
// reader has to rebuild the table to get at the pages.
std::string AssemblePdf(const std::vector<std::string>& objects, bool damageXref = false,
                        const std::string& header = kPdfHeader);

// The document as bytes.
std::string MakePdf(const std::vector<Page>& pages, bool damageXref = false);

// A document whose page tree has one kid, kid (an object that the file does
// not hold, "9 0 R", say, or one that is no page): there is no page to read.
std::string PdfWithOnlyKid(const std::string& kid);

// A page of lines set one below the other from the top left corner.
Page TextPage(const std::vector<std::string>& lines, double x = 72, double size = 12);

}  // namespace pmtest
