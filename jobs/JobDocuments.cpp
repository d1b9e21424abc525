/*
 * Pairs the ordered entries with a set of their keys; append, removeAt and clear change both
 * together, or contains would answer wrongly.
 */
#include "jobs/JobDocuments.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vbk {
namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

std::string EntryKey(const std::string& entry) {
    if (!IsWebDocument(entry)) return entry;
    std::string key = entry;
    std::transform(key.begin(), key.end(), key.begin(), Upper);
    return key;
}

bool EntryList::append(const std::string& entry) {
    // The insertion is also the duplicate test: second is false when the key was present.
    if (!keys_.insert(EntryKey(entry)).second) return false;
    entries_.push_back(entry);
    return true;
}

void EntryList::removeAt(std::size_t position) {
    if (position >= entries_.size()) throw std::out_of_range("Subscript out of range");
    // The key is computed from the entry, so it goes first.
    keys_.erase(EntryKey(entries_[position]));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
}

void EntryList::clear() {
    entries_.clear();
    // clear() keeps the capacity; this asks for its release.
    entries_.shrink_to_fit();
    keys_.clear();
}

}  // namespace vbk
