// Where the component hosts of a run may write, told before the run's first document.
#pragma once

#include "jobs/JobDocuments.h"

#include <optional>
#include <string>

namespace vbk {

// The run converts entry alone, or every document of job, into destination
// ("" beside each document): their folders, and the folder web documents'
// texts go to, are where its hosts may write.
void SetRunWriteFolders(const EntryList& job, const std::optional<std::string>& entry, const std::string& destination);

}  // namespace vbk
