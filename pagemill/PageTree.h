// The page tree read once per document, and pages made from it on any thread's
// own copy of the document, freed as soon as they are read. Internal header.
//
// Poppler's catalog reads the tree again in every document opened, and keeps
// every page it made (with its annotations) for the life of the document: with
// a copy of the document per thread, both grow with threads times pages.
#pragma once

#include <poppler/PDFDoc.h>  // Ref, and the object headers in the order they need

#include <memory>
#include <vector>

class Page;
class PageAttrs;
class PDFDoc;

namespace pagemill {

// Where each page and the Pages nodes above it are, in page order, found by
// walking the tree the way poppler's catalog does (the same pages, the same
// stops at a damaged tree). Only references are kept.
class PageTree {
public:
    struct Node {
        Ref ref;
        int parent = -1;  // index of the node above; -1 for the root
    };
    struct Leaf {
        Ref ref;
        int parent = 0;  // index of its Pages node
    };

    static PageTree Read(PDFDoc& doc);

    // Pages found; those beyond cannot be read (poppler would give no page).
    int pages() const { return static_cast<int>(leaves_.size()); }
    const Leaf& leaf(int index) const { return leaves_[static_cast<std::size_t>(index)]; }
    const Node& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }

private:
    std::vector<Node> nodes_;
    std::vector<Leaf> leaves_;
};

// Makes pages of one thread's document from the tree, keeping the inherited
// attributes of the Pages nodes last used (pages in a row share them).
class PageMaker {
public:
    PageMaker(const PageTree& tree, PDFDoc& doc);
    ~PageMaker();
    PageMaker(const PageMaker&) = delete;
    PageMaker& operator=(const PageMaker&) = delete;

    // Page index (zero-based) as the catalog would make it; null when it cannot be.
    std::unique_ptr<Page> make(int index);

private:
    PageAttrs* attrsOf(int node);

    const PageTree& tree_;
    PDFDoc& doc_;
    // The nodes from the root down to the last one used, with their attributes.
    std::vector<int> chain_;
    std::vector<std::unique_ptr<PageAttrs>> attrs_;
};

}  // namespace pagemill
