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
};

// The document as bytes. With damageXref the cross-reference offsets are wrong,
// so a reader has to rebuild the table to get at the pages.
std::string MakePdf(const std::vector<Page>& pages, bool damageXref = false);

// A page of lines set one below the other from the top left corner.
Page TextPage(const std::vector<std::string>& lines, double x = 72, double size = 12);

}  // namespace pmtest
