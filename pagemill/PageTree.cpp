#include "pagemill/PageTree.h"

#include <poppler/Catalog.h>
#include <poppler/Error.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/XRef.h>

#include <algorithm>

namespace pagemill {

namespace {

// A Pages node being walked: its dictionary and next kid.
struct OpenNode {
    Object dict;
    int node = 0;
    int kid = 0;
};

bool IsLeaf(const Object& kid) {
    // As poppler takes it: a page may lack its /Type, a Pages node has Kids.
    return kid.isDict("Page") || (kid.isDict() && !kid.getDict()->hasKey("Kids"));
}

// Whether poppler's Page, made from this leaf, is ok: its annotations and
// contents are of a kind it takes. Nothing else in a leaf stops the walk, so
// the leaf's attributes (and the resources they would fetch) are not read here.
bool MakesAPage(const Object& leaf) {
    const auto takes = [](const Object& value) { return value.isRef() || value.isArray() || value.isNull(); };
    return takes(leaf.dictLookupNF("Annots")) && takes(leaf.dictLookupNF("Contents"));
}

}  // namespace

// Where the walk stands: the nodes open from the root down, and the document.
struct PageTree::Walk {
    PDFDoc& doc;
    int count = 0;  // pages the document says it has
    std::vector<OpenNode> open;
};

PageTree::PageTree(PDFDoc& doc) : walk_(std::make_unique<Walk>(Walk{doc, doc.getNumPages(), {}})) {
    XRef* xref = doc.getXRef();
    const Object catalog = xref->getCatalog();
    if (!catalog.isDict()) return;
    const Object& rootRef = catalog.dictLookupNF("Pages");
    if (!rootRef.isRef() || rootRef.getRefNum() < 0 || rootRef.getRefNum() >= xref->getNumObjects()) return;
    Object root = catalog.dictLookup("Pages");
    if (!root.isDict()) return;
    nodes_.push_back({rootRef.getRef(), -1});
    walk_->open.push_back({std::move(root), 0, 0});
}

PageTree::~PageTree() = default;

void PageTree::walkTo(int pages) {
    // The walk is over (for waiters too) however it stops, an exception included.
    struct Over {
        PageTree& tree;
        bool ended = true;
        ~Over() {
            if (ended) tree.abandon();
        }
    } over{*this};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (over_) return;
            if (static_cast<int>(leaves_.size()) >= pages) break;
        }
        if (!step()) return;
    }
    over.ended = false;
}

void PageTree::abandon() {
    {
        std::lock_guard lock(mutex_);
        over_ = true;
    }
    found_.notify_all();
}

std::optional<PageTree::Leaf> PageTree::leaf(int index) const {
    if (index < 0) return std::nullopt;
    std::unique_lock lock(mutex_);
    found_.wait(lock, [&] {
        if (over_ || static_cast<int>(leaves_.size()) > index) return true;
        waitedFor_ = std::min(waitedFor_, index);
        return false;
    });
    if (static_cast<int>(leaves_.size()) <= index) return std::nullopt;
    return leaves_[static_cast<std::size_t>(index)];
}

PageTree::Node PageTree::node(int index) const {
    std::lock_guard lock(mutex_);
    return nodes_[static_cast<std::size_t>(index)];
}

// One step of the same walk as poppler's catalog: where it stops making pages,
// so does this, and the pages found are the ones it would make. Only this
// thread adds nodes, so it reads them without the lock.
bool PageTree::step() {
    std::vector<OpenNode>& open = walk_->open;
    while (!open.empty()) {
        OpenNode& top = open.back();
        const Object kids = top.dict.dictLookup("Kids");
        if (!kids.isArray()) return false;
        if (top.kid >= kids.arrayGetLength()) {
            open.pop_back();
            if (!open.empty()) ++open.back().kid;
            continue;
        }
        const Object& kidRef = kids.arrayGetNF(top.kid);
        if (!kidRef.isRef()) return false;
        const bool loop = std::any_of(open.begin(), open.end(), [&](const OpenNode& o) {
            return nodes_[static_cast<std::size_t>(o.node)].ref.num == kidRef.getRefNum();
        });
        if (loop) {
            ++top.kid;
            continue;
        }
        Object kid = kids.arrayGet(top.kid);
        if (IsLeaf(kid)) {
            if (!MakesAPage(kid) || static_cast<int>(leaves_.size()) >= walk_->count) return false;
            // Waiters are woken only once the first page one of them waits for is found.
            bool wake = false;
            {
                std::lock_guard lock(mutex_);
                leaves_.push_back({kidRef.getRef(), top.node});
                wake = static_cast<int>(leaves_.size()) > waitedFor_;
                if (wake) waitedFor_ = INT_MAX;
            }
            if (wake) found_.notify_all();
            ++top.kid;
            return true;
        }
        if (kid.isDict()) {
            {
                std::lock_guard lock(mutex_);
                nodes_.push_back({kidRef.getRef(), top.node});
            }
            const int node = static_cast<int>(nodes_.size()) - 1;
            open.push_back({std::move(kid), node, 0});  // top is gone from here
        } else {
            ++top.kid;
        }
    }
    return false;
}

PageMaker::PageMaker(PageTree& tree, PDFDoc& doc, bool walks) : tree_(tree), doc_(doc), walks_(walks) {}

PageMaker::~PageMaker() = default;

PageAttrs* PageMaker::attrsOf(int node) {
    std::vector<int> path;
    for (int n = node; n >= 0; n = tree_.node(n).parent) path.push_back(n);
    std::reverse(path.begin(), path.end());
    std::size_t same = 0;
    while (same < chain_.size() && same < path.size() && chain_[same] == path[same]) ++same;
    chain_.resize(same);
    attrs_.resize(same);
    for (std::size_t i = same; i < path.size(); ++i) {
        const Object dict = doc_.getXRef()->fetch(tree_.node(path[i]).ref);
        if (!dict.isDict()) return nullptr;
        attrs_.push_back(std::make_unique<PageAttrs>(i == 0 ? nullptr : attrs_.back().get(), dict.getDict()));
        chain_.push_back(path[i]);
    }
    return attrs_.empty() ? nullptr : attrs_.back().get();
}

std::unique_ptr<Page> PageMaker::make(int index) {
    if (walks_) tree_.walkTo(index + 1);
    const std::optional<PageTree::Leaf> leaf = tree_.leaf(index);
    if (!leaf) return nullptr;
    PageAttrs* inherited = attrsOf(leaf->parent);
    if (inherited == nullptr) return nullptr;
    Object dict = doc_.getXRef()->fetch(leaf->ref);
    if (!IsLeaf(dict)) return nullptr;
    auto* attrs = new PageAttrs(inherited, dict.getDict());
    // Numbered 1 wherever it is: for each of a page's annotations poppler looks
    // its number up in the catalog, which would read this copy's page tree up to
    // it (and keep every page on the way). Nothing the text depends on reads it.
    auto page = std::make_unique<Page>(&doc_, 1, std::move(dict), leaf->ref, attrs, nullptr);
    if (!page->isOk()) return nullptr;
    return page;
}

}  // namespace pagemill
