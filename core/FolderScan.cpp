#include "core/FolderScan.h"

#include "core/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cctype>
#include <utility>
#include <vector>

namespace vbk {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

class Scanner {
public:
    Scanner(std::int32_t includeSubFolders, const std::function<void(const std::string&)>& found,
            const FolderScanHooks& hooks)
        : recurse_(includeSubFolders == 1), found_(found), hooks_(hooks) {}

    // False once cancelled.
    bool scan(const std::string& folderPath) {
        const std::string folder = WithTrailingSeparator(folderPath);
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return true;
        struct stat st {};
        // A folder link that leads back up the current path would recurse for ever.
        const bool known = ::fstat(::dirfd(dir), &st) == 0;
        if (known) path_.emplace_back(st.st_dev, st.st_ino);
        bool goOn = true;
        while (goOn) {
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) break;
            goOn = visit(folder, entry);
        }
        if (known) path_.pop_back();
        ::closedir(dir);
        return goOn;
    }

private:
    bool visit(const std::string& folder, const dirent* entry) {
        if (hooks_.beforeEntry) hooks_.beforeEntry();
        if (hooks_.cancelled && hooks_.cancelled()) return false;
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') return true;
        const std::string full = folder + name;
        if (isFolder(full, entry)) return recurse_ ? enter(full) : true;
        if (HasPdfExtension(name)) found_(full);
        return true;
    }

    bool enter(const std::string& full) {
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0) return true;
        for (const FolderId& id : path_)
            if (id == FolderId(st.st_dev, st.st_ino)) return true;
        return scan(full);
    }

    static bool isFolder(const std::string& full, const dirent* entry) {
        if (entry->d_type == DT_DIR) return true;
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
        struct stat st {};
        return ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool recurse_;
    const std::function<void(const std::string&)>& found_;
    const FolderScanHooks& hooks_;
    std::vector<FolderId> path_;
};

}  // namespace

bool HasPdfExtension(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && std::toupper(static_cast<unsigned char>(tail[1])) == 'P' &&
           std::toupper(static_cast<unsigned char>(tail[2])) == 'D' &&
           std::toupper(static_cast<unsigned char>(tail[3])) == 'F';
}

bool ScanFolder(const std::string& folder, std::int32_t includeSubFolders,
                const std::function<void(const std::string&)>& found, const FolderScanHooks& hooks) {
    Scanner scanner(includeSubFolders, found, hooks);
    return scanner.scan(folder);
}

}  // namespace vbk
