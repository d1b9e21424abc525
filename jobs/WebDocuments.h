// Web documents: job entries that are http or https addresses. Each attempt
// downloads the address afresh into a new temporary file, the component reads
// that file, and the file is deleted after the attempt.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vbk {

// An entry beginning with "http://" or "https://" in any letter case.
bool IsWebDocument(const std::string& entry);

// The text behind the last "/" of the address; the whole address without one;
// empty when it ends in "/". Nothing is decoded or removed.
std::string GetFilenameFromURL(const std::string& address);

// The output file name of a web document: GetFilenameFromURL, percent-decoded
// when the decoded text is a UTF-8 file name (no "/", no NUL, not "." or ".."),
// with every ".pdf", in any letter case, replaced by ".txt". "." and ".." count as empty names, so
// the output never leaves the destination folder.
std::string WebOutputName(const std::string& address);

// A new empty file in the temporary folder ($TMPDIR, else /tmp) named
// prefix (its first three characters), 16 hex digits and ".tmp", readable by its
// owner only; its full path. Throws std::system_error when none can be made.
// The file is held (TemporaryFiles.h) until RemoveTemporaryFile.
std::string GetTempFileSpec(const std::string& prefix);

// The temporary folder, ending in "/".
std::string TemporaryFolder();

namespace text {
inline constexpr char kWebPdfCaption[] = "Add Web-based PDF";
inline constexpr char kWebPdfPrompt[] = "Enter the URL to the PDF document.  (Must begin with HTTP:// or HTTPS://)";
inline constexpr char kInvalidUrlCaption[] = "Invalid URL";
inline constexpr char kEnterUrl[] = "Please enter a URL";
inline constexpr char kUrlTooShort[] = "Please enter a valid URL that begins with HTTP:// or HTTPS://";
inline constexpr char kUrlWrongScheme[] = "URL must begin with HTTP:// or HTTPS://";
}  // namespace text

// What the Add Web-based PDF dialog makes of the typed text: the address with
// leading and trailing spaces removed, and the message that refuses it (null
// when it is accepted). Only the scheme is checked; whether anything follows
// it is found out when the document is downloaded.
struct WebAddressCheck {
    std::string address;
    const char* refusal = nullptr;
    bool accepted() const { return refusal == nullptr; }
};
WebAddressCheck CheckWebAddress(const std::string& typed);

struct DownloadLimits {
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stallTimeout{60};  // no data for this long fails the transfer
    // The whole transfer, however it progresses: a server trickling a byte now
    // and then cannot hold the run.
    std::chrono::milliseconds wholeTimeout{std::chrono::minutes(5)};
    // The largest body taken, far above real documents; never more than the
    // free space of the file's folder less freeSpaceMargin, so a download
    // cannot fill the temporary folder.
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    std::uint64_t freeSpaceMargin = std::uint64_t{64} << 20;
    long maxRedirects = 10;
};

// Fetches web documents. The real one uses libcurl; tests script their own.
class Downloader {
public:
    virtual ~Downloader() = default;
    // Writes the resource at address into file (replacing its content). False
    // on any failure (no connection, a status of 400 or more, a stall, a limit
    // passed, a refused certificate, a failed write); the file is then left empty.
    // whileWaiting runs on the calling thread every few tens of milliseconds
    // while the transfer goes on (the window handles its events there); when
    // it answers false the transfer stops at once and fails.
    virtual bool DownloadWebPage(const std::string& address, const std::string& file,
                                 const std::function<bool()>& whileWaiting) = 0;
};

}  // namespace vbk
