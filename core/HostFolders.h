// Where a component host may write: the folders of the run, told to every host
// started, and the test that a document's text lands inside them.
#pragma once

#include <string>
#include <vector>

namespace vbk {

// The folders (or single files, such as /dev/null) that hosts started from now
// on may write to, besides the temporary folder: the run's destinations, or the
// documents' folders when texts go beside them. Any thread; kept as real paths.
void SetHostWriteFolders(const std::vector<std::string>& folders);
std::vector<std::string> HostWriteFolders();

// The temporary folder ($TMPDIR, else /tmp), which every host may write to.
std::string HostTemporaryFolder();

// What must be writable for the text of pdf sent to destination (an
// OUTPUTFILENAME: "" beside the document, a folder ending in "/", or a file):
// the real path of the folder it goes into, or of the file itself when that
// is a device or pipe.
std::string WriteTargetOf(const std::string& pdf, const std::string& destination);

// The folders a run writes its texts into: destination's, or each document's
// own when destination is "" (texts beside their documents), each once.
std::vector<std::string> WriteFoldersFor(const std::vector<std::string>& pdfs, const std::string& destination);

// Whether target is one of writable or lies inside one of its folders.
bool Covers(const std::vector<std::string>& writable, const std::string& target);

// The real path of what exists of path, with the names that do not exist yet
// after it; relative paths start at the current folder.
std::string RealPathOf(const std::string& path);

}  // namespace vbk
