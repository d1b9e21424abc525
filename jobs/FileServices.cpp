/*
 * Answers questions about paths: where the user's folders are, whether a file or destination
 * folder can be used, what root a path has, and where the manual and home page lie. The functions
 * keep no state. The checks describe the file system at the moment of the call, so callers must
 * still handle a later open or write that fails.
 */
#include "jobs/FileServices.h"

#include "core/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#ifndef VBK_PRODUCT_WEB_ADDRESS
// Used only when the build does not define an address of its own.
#define VBK_PRODUCT_WEB_ADDRESS "https://verbatik.example.org/"
#endif

namespace vbk {
namespace {

std::string OrLoneSeparator(const std::string& folder) {
    return folder.empty() ? std::string(1, kSeparator) : WithTrailingSeparator(folder);
}

// A path that ends in a separator gives "", which is why PBFileExists removes one first.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of(kSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string GetUsersApplicationDataFolderPath() {
    return OrLoneSeparator(UserApplicationDataFolder());
}

std::string GetMyDocumentsFolderPath() {
    return OrLoneSeparator(UserDocumentsFolder());
}

// Names that begin with a dot are reported as missing, even when the file is there. stat follows
// links, so a link to a regular file counts and a dangling one does not.
bool PBFileExists(const std::string& path) {
    if (path.empty()) return false;
    std::string file = path;
    if (EndsWithSeparator(file)) file.pop_back();
    const std::string name = BaseName(file);
    if (name.empty() || name.front() == '.') return false;
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Returns the message to show, or an empty string when the folder can be used.
std::string DestinationFolderProblem(const std::string& folder) {
    // Without its separator, so a file of that name is seen as what it is.
    std::string path = folder;
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that something along the path is a file, so the folder cannot exist there.
        if (errno == ENOENT || errno == ENOTDIR) return "The destination folder " + folder + " does not exist.";
        return "The destination folder " + folder + " cannot be reached: " + std::strerror(errno) + ".";
    }
    if (!S_ISDIR(st.st_mode)) return "The destination folder " + folder + " is not a folder.";
    // Creating a file in a folder takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "The destination folder " + folder + " cannot be written to: " + std::strerror(errno) + ".";
    return {};
}

// Unlike a list split, this keeps empty fields, so positions stay meaningful: "a,,b" gives three
// fields, and empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto next = text.find(separator, start);
        fields.push_back(text.substr(start, next - start));
        if (next == std::string::npos) return fields;
        start = next + 1;
    }
}

std::string GetRootFromPath(const std::string& path) {
#ifdef _WIN32
    // Drive and share roots, as the platform's own path functions give them.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return path.substr(0, 2) + "\\";
    // The two leading backslashes make fields 0 and 1 empty, so the server is field 2 and the
    // share field 3: \\srv\data\x.pdf gives \\srv\data\.
    if (path.rfind("\\\\", 0) == 0) {
        const std::vector<std::string> fields = SplitFields(path, '\\');
        auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        const std::string server = fields.size() > 2 ? trimmed(fields[2]) : "";
        const std::string share = fields.size() > 3 ? trimmed(fields[3]) : "";
        if (server.size() < 2) return "";
        return "\\\\" + server + "\\" + (share.empty() ? "" : share + "\\");
    }
    return "";
#else
    // A relative or empty path has no root and gives an empty string.
    return !path.empty() && path.front() == kSeparator ? std::string(1, kSeparator) : std::string();
#endif
}

// Relies on the program's folder having share beside it: /usr/bin leads to
// /usr/bin/../share/doc/verbatik/verbatik.html. Whether the file exists is not checked.
std::string HelpFilePath(const std::string& programFolder) {
    return WithTrailingSeparator(programFolder) + "../share/doc/verbatik/verbatik.html";
}

const char* ProductWebAddress() {
    return VBK_PRODUCT_WEB_ADDRESS;
}

}  // namespace vbk
