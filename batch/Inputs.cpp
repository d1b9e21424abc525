/*
 * Turns the inputs of a run into an ordered list of documents, each with the path it is opened by
 * and a relative path, and assigns documents to shards. SplitPathList() gives the names from a
 * file list, ListDocuments() expands folders, and RelativeTo() may then replace the relative
 * paths. The shard is a hash of the relative path, so RelativeTo() has to run before shards are
 * chosen, and machines sharing a job must use the same relative paths.
 */
#include "batch/Batch.h"

#include "core/FolderScan.h"
#include "core/Paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace vbk::batch {

// The last entry needs no terminator. In NUL mode a CR or line feed stays, since a file name may
// contain either.
std::vector<std::string> SplitPathList(const std::string& content, bool nulSeparated) {
    const char end = nulSeparated ? '\0' : '\n';
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t stop = content.find(end, start);
        if (stop == std::string::npos) stop = content.size();
        std::string path = content.substr(start, stop - start);
        if (!nulSeparated && !path.empty() && path.back() == '\r') path.pop_back();
        if (!path.empty()) paths.push_back(std::move(path));
        start = stop + 1;
    }
    return paths;
}

// "/data/./a//b.pdf" gives "data/a/b.pdf", while "../x/c.pdf" gives "c.pdf", so no ".." step can
// lead out of the output folder.
std::string RelativeForFile(const std::string& path) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string step = path.substr(start, slash - start);
        if (step == "..") {
            const std::size_t last = path.rfind('/');
            return last == std::string::npos ? path : path.substr(last + 1);
        }
        if (!step.empty() && step != ".") steps.push_back(step);
        start = slash + 1;
    }
    std::string relative;
    for (const std::string& step : steps) relative += (relative.empty() ? "" : "/") + step;
    return relative;
}

Listing ListDocuments(const std::vector<std::string>& inputs) {
    Listing listing;
    for (const std::string& input : inputs) {
        struct stat st {};
        const bool exists = ::stat(input.c_str(), &st) == 0;
        if (!exists && EndsWithSeparator(input)) {
            listing.unreadable.emplace_back(input, errno);  // a folder by its name, and not there
            continue;
        }
        if (!exists || !S_ISDIR(st.st_mode)) {
            listing.documents.push_back({input, RelativeForFile(input)});
            continue;
        }
        const std::string folder = WithTrailingSeparator(input);
        std::vector<Document> found;
        FolderScanHooks hooks;
        hooks.unreadable = [&](const std::string& path, int error) { listing.unreadable.emplace_back(path, error); };
        // Each folder's names sorted, as the other programs take them: the same
        // order on every machine and copy, so same-named texts get the same names.
        ScanFolder(
            folder, 1,
            [&](const std::string& pdf) {
                // folder ends with a separator, so cutting its length leaves no leading slash:
                // "in/sub/a.pdf" under "in/" gives "sub/a.pdf".
                found.push_back({pdf, pdf.substr(folder.size())});
            },
            hooks);
        listing.documents.insert(listing.documents.end(), found.begin(), found.end());
    }
    return listing;
}

bool RelativeTo(const std::string& base, Listing& listing, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::absolute(base, ec).lexically_normal();
    for (Document& document : listing.documents) {
        // Works on the text alone and follows no links. Under base "/data", "/data/x/../a.pdf"
        // gives "a.pdf", and "/other/b.pdf" gives "../other/b.pdf", which is refused below.
        const fs::path relative = fs::absolute(document.path, ec).lexically_normal().lexically_relative(root);
        const std::string text = relative.string();
        if (ec || text.empty() || text == "." || text.rfind("..", 0) == 0) {
            error = "'" + document.path + "' is not under --relative-to '" + base + "'";
            // Documents before this one have already been rewritten, so the listing must not be
            // used after a failure.
            return false;
        }
        document.relative = text;
    }
    // The same documents give the same names however they were listed.
    std::sort(listing.documents.begin(), listing.documents.end(),
              [](const Document& a, const Document& b) { return a.relative < b.relative; });
    return true;
}

std::uint64_t StableHash(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Read as unsigned, since a signed char would extend bytes from 0x80 up and give other hashes
    // on some platforms.
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // FNV's low bits follow only the low bits of the bytes; a finalizer spreads
    // every byte over the bits a small shard count looks at.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

std::uint32_t ShardOf(const std::string& relative, std::uint32_t count) {
    // count must be at least 1. Any change to the hash or this remainder moves documents to other
    // shards.
    return static_cast<std::uint32_t>(StableHash(relative) % count);
}

bool InShard(const std::string& relative, const Shard& shard) {
    // The same remainder as in ShardOf(), so each path falls in exactly one of the shards 0 to
    // count - 1; the default shard, 0 of 1, takes every document.
    return StableHash(relative) % shard.count == shard.index;
}

}  // namespace vbk::batch
