// Copies of a damaged file with a new end, for poppler to read again where its
// own rebuild of the cross-reference table gives nothing. Internal header.
//
// Poppler rebuilds a table it cannot follow from the "N G obj" lines of the
// file and a "trailer" dictionary; objects inside object streams and the root
// named only by a cross-reference stream are beyond it. Each copy here is the
// file with a few bytes appended (one copy in memory at a time, none when the
// memory is not there), found by one backward pass over the bytes.
#pragma once

#include <memory>
#include <vector>

namespace pagemill {

using Bytes = std::shared_ptr<const std::vector<char>>;

enum class Repair {
    Rebuild,         // "startxref 0": poppler rebuilds the table from the objects in the file
    LastXrefStream,  // startxref at the last cross-reference stream, whose table and /Prev chain are read
    TrailerForRoot,  // a trailer naming the root (from a cross-reference stream or a catalog), then a rebuild
};
// For a file poppler loads but finds no first page in, best first.
inline constexpr Repair kRepairsForNoPage[] = {Repair::Rebuild, Repair::LastXrefStream, Repair::TrailerForRoot};
// For a file poppler cannot load: it has rebuilt the table itself on the way,
// so the plain rebuild would only do that again.
inline constexpr Repair kRepairsForNoLoad[] = {Repair::LastXrefStream, Repair::TrailerForRoot};

// The copy of bytes that repair reads; nullptr when it does not apply to
// these bytes or the memory for the copy is not there.
Bytes RepairedCopy(const Bytes& bytes, Repair repair);

}  // namespace pagemill
