// The page tree read once per document, and pages made from it on any thread's
// own copy of the document, freed as soon as they are read. Internal header.
//
// Poppler's catalog reads the tree again in every document opened, and keeps
// every page it made (with its annotations) for the life of the document: with
// a copy of the document per thread, both grow with threads times pages.
#pragma once

#include <poppler/PDFDoc.h>  // Ref, and the object headers in the order they need

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Page;
class PageAttrs;
class PDFDoc;

namespace pagemill {

// Where each page and the Pages nodes above it are, in page order, found by
// walking the tree the way poppler's catalog does (the same pages, the same
// stops at a damaged tree). Only references are kept. The walk goes on in
// steps on the thread of the document it was made with, while the other
// threads read the pages already found: none waits for the whole tree, and
// the walking thread reads each page while its objects are still parsed.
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

    explicit PageTree(PDFDoc& doc);
    ~PageTree();
    PageTree(const PageTree&) = delete;
    PageTree& operator=(const PageTree&) = delete;

    // On the document's thread: walks on until `pages` pages are found, or the tree ends.
    void walkTo(int pages);
    void walkAll() { walkTo(INT_MAX); }
    // Waiters give up: the walk will not go on (its thread stopped).
    void abandon();

    // Page index (zero-based), waiting until the walk has found it; nothing when
    // the tree ends before it (poppler would give no page) or the walk was abandoned.
    std::optional<Leaf> leaf(int index) const;
    Node node(int index) const;

private:
    struct Walk;
    bool step();  // finds the next page; false at the end of the tree

    std::unique_ptr<Walk> walk_;
    mutable std::mutex mutex_;
    mutable std::condition_variable found_;
    std::vector<Node> nodes_;
    std::vector<Leaf> leaves_;
    mutable int waitedFor_ = INT_MAX;  // the first page a thread waits for
    bool over_ = false;
};

// Makes pages of one thread's document from the tree, keeping the inherited
// attributes of the Pages nodes last used (pages in a row share them).
class PageMaker {
public:
    // walks: doc is the tree's own document, on its thread, and walks the tree as far as a page asks.
    PageMaker(PageTree& tree, PDFDoc& doc, bool walks);
    ~PageMaker();
    PageMaker(const PageMaker&) = delete;
    PageMaker& operator=(const PageMaker&) = delete;

    // Page index (zero-based) as the catalog would make it; null when it cannot be.
    std::unique_ptr<Page> make(int index);

private:
    PageAttrs* attrsOf(int node);

    PageTree& tree_;
    PDFDoc& doc_;
    const bool walks_;
    // The nodes from the root down to the last one used, with their attributes.
    std::vector<int> chain_;
    std::vector<std::unique_ptr<PageAttrs>> attrs_;
};

}  // namespace pagemill
