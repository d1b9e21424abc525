// The temporary download files of this process ("vbk", 16 hex digits, ".tmp" in
// the temporary folder) and the ones a process that is gone left behind.
//
// Each file is held open with an exclusive flock(2) from the moment it is made
// until it is removed. A lock lasts exactly as long as the process that holds
// it, however that process ends, so a file of this naming that nobody holds is
// a leftover. A process id in the name could not tell that: ids are reused, and
// processes in other containers sharing the folder have ids of their own.
#pragma once

#include <chrono>
#include <string>

namespace vbk {

// Takes over fd, open on the new file at path, locks it and keeps it until
// RemoveTemporaryFile(path).
void HoldTemporaryFile(const std::string& path, int fd);

// Deletes the file and lets go of it.
void RemoveTemporaryFile(const std::string& path);

// On SIGTERM, SIGINT and SIGHUP the files held are deleted before the program
// ends as the signal would have ended it. A signal the program ignores or
// handles itself is left as it is.
void RemoveTemporaryFilesOnSignals();

// Deletes the files of this naming in folder that belong to this user and that
// no process holds, when they were last written at least minimumAge ago (a file
// is locked a moment after it is made). Returns how many were deleted.
int RemoveStaleTemporaryFiles(const std::string& folder, std::chrono::seconds minimumAge = std::chrono::seconds(10));

}  // namespace vbk
