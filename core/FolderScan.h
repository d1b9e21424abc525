// The folder-scan rule shared by the programs: each folder's entries sorted by
// name (bytes, as strcmp orders them), dot-names skipped, subfolders entered
// where they are met when IncludeSubFolders is exactly 1, names ending in ".pdf"
// in any case kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vbk {

struct FolderScanHooks {
    // Called before every entry (the windowed program pumps its events here).
    std::function<void()> beforeEntry;
    // Checked after beforeEntry; true stops the whole scan.
    std::function<bool()> cancelled;
    // Called for every folder that should have been read and could not be
    // (missing, not readable, a path too long), with the errno; the scan goes on.
    std::function<void(const std::string& folder, int error)> unreadable;
};

// Calls found(path) for every document in scan order. A folder that cannot be
// enumerated adds nothing (and is reported to hooks.unreadable). Returns false
// when the scan was cancelled.
bool ScanFolder(const std::string& folder, std::int32_t includeSubFolders,
                const std::function<void(const std::string&)>& found, const FolderScanHooks& hooks = {});

// True when the name's last four characters, upper-cased, are ".PDF".
bool HasPdfExtension(const std::string& name);

}  // namespace vbk
