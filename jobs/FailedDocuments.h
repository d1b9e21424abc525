// The documents a run could not convert, read back from its error records, so
// the window can mark them in the PDF list.
#pragma once

#include <string>
#include <vector>

namespace vbk {

struct FailedDocument {
    std::string entry;      // the record's "Path: " text: the job entry itself
    std::string errorLine;  // the record's "Error: ..." line
};

// One per record, in record order; records without a path are left out.
std::vector<FailedDocument> FailedDocuments(const std::string& records);

}  // namespace vbk
