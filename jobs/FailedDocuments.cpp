/*
 * Walks the records line by line, holding the latest path until an error line completes the pair.
 */
#include "jobs/FailedDocuments.h"

#include <string_view>

namespace vbk {

std::vector<FailedDocument> FailedDocuments(const std::string& records) {
    std::vector<FailedDocument> failed;
    FailedDocument current;
    bool inRecord = false;
    std::size_t start = 0;
    while (start < records.size()) {
        std::size_t end = records.find('\n', start);
        if (end == std::string::npos) end = records.size();
        std::string_view line(records.data() + start, end - start);
        // CR LF text leaves a CR here that would become part of the entry.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.substr(0, 6) == "Path: ") {
            // A second path before an error line replaces the first.
            current = {std::string(line.substr(6)), {}};
            inRecord = true;
        } else if (inRecord && line.substr(0, 7) == "Error: ") {
            current.errorLine = std::string(line);
            failed.push_back(current);
            // Further error lines are ignored until another path arrives.
            inRecord = false;
        }
    }
    return failed;
}

}  // namespace vbk
