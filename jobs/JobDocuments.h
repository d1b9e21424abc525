// An ordered list of job entries with an index beside it, so the duplicate
// test stays cheap however long the job grows.
#pragma once

#include "jobs/WebDocuments.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace vbk {

// The text two equal entries share: web addresses ignore case, local paths
// compare exactly (POSIX file names are case-sensitive).
std::string EntryKey(const std::string& entry);

class EntryList {
public:
    bool contains(const std::string& entry) const { return keys_.count(EntryKey(entry)) != 0; }
    // False, with nothing changed, when an equal entry is listed.
    bool append(const std::string& entry);
    void removeAt(std::size_t position);
    void clear();

    std::size_t count() const { return entries_.size(); }
    const std::string& operator[](std::size_t position) const { return entries_.at(position); }
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    std::unordered_set<std::string> keys_;
};

}  // namespace vbk
