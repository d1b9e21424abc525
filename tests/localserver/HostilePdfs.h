// PDF documents made to hurt a PDF engine, built by the tests themselves.
#pragma once

#include <string>
#include <vector>

namespace vbk::test {

// A small valid document: one page per text, each shown in Helvetica.
std::string ValidPdf(const std::vector<std::string>& pageTexts);

struct HostileDocument {
    std::string name;  // a file name ending in .pdf
    std::string bytes;
};

// One page whose content stream inflates to inflatedBytes of text operators.
HostileDocument DecompressionBomb(std::size_t inflatedBytes);

// One page of text whose second content stream is a JBIG2 page of
// 100000 x 100000 pixels: decoded, 1.25 GB of bitmap to read as operators.
HostileDocument BitmapBomb();
extern const char* const kBitmapBombText;  // what the first content stream shows

// Documents none of whose pages can be read: a page tree whose kid is not in
// the file, one whose kid is a number, a page dictionary fuzzed into an array.
// And, last, a document of two blank pages, which converts.
std::vector<HostileDocument> WithoutAPageToRead();

// Deep nesting, reference loops, a page tree that contains itself, absurd
// page counts: each a document that is otherwise well formed.
std::vector<HostileDocument> MalformedStructures();

// count documents, each the valid one with a few random damages (seeded, so
// every run makes the same set).
std::vector<HostileDocument> Mutations(const std::string& valid, int count, unsigned seed);

}  // namespace vbk::test
