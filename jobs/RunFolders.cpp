/*
 * Splits a run's documents into local paths and web addresses, derives the writable folders from
 * the local paths and the destination, and passes the list on in one call.
 */
#include "jobs/RunFolders.h"

#include "core/HostFolders.h"
#include "jobs/FileServices.h"
#include "jobs/WebDocuments.h"

#include <vector>

namespace vbk {

void SetRunWriteFolders(const EntryList& job, const std::optional<std::string>& entry, const std::string& destination) {
    std::vector<std::string> local;
    bool web = false;
    const auto take = [&](const std::string& document) {
        if (IsWebDocument(document))
            web = true;
        else
            local.push_back(document);
    };
    if (entry)
        take(*entry);
    else
        for (std::size_t i = 0; i < job.count(); ++i) take(job[i]);
    std::vector<std::string> folders = WriteFoldersFor(local, destination);
    // A web address has no folder to write beside; one entry covers them all.
    if (web && destination.empty()) folders.push_back(GetMyDocumentsFolderPath());
    SetHostWriteFolders(folders);
}

}  // namespace vbk
