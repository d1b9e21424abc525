/*
 * Fetches one web address into a file by driving a libcurl multi handle on the calling thread.
 * DownloadWebPage opens the file and passes its descriptor to Fetch, which builds the handles and
 * a Transfer record; Run then alternates between moving data, checking the clocks and calling
 * whileWaiting. The libcurl callbacks run inside curl_multi_perform on that same thread, so they
 * share Transfer with the loop without a lock.
 */
#include "jobs/CurlDownloader.h"

#include "core/Util.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace vbk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitingInterval = std::chrono::milliseconds(25);
// The longest sleep in one poll, and so the bound on how late Run notices a timeout or calls
// whileWaiting while no data arrives.
constexpr int kPollMilliseconds = 25;

// Threads that arrive together wait for the first one to finish. A throw leaves the flag unset, so
// the next download tries the initialisation again.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl cannot start");
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Takes the easy handle off the multi stack at scope end. Create it only after
// curl_multi_add_handle has succeeded, and after both owning pointers, so that it is destroyed
// before them.
struct Attached {
    CURLM* multi;
    CURL* easy;
    ~Attached() { curl_multi_remove_handle(multi, easy); }
};

// Reopens by name because the download's own descriptor may already be closed. Without O_CREAT, a
// file that has vanished meanwhile is not made anew.
void EmptyFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

// What the callbacks share with the loop.
struct Transfer {
    int fd;
    // Starts at the record's creation, so time spent connecting counts towards stallTimeout too.
    Clock::time_point lastData;
    std::uint64_t maxBytes;  // the body may not be longer
    // Never exceeds maxBytes, which keeps the subtraction in OnBody from wrapping round.
    std::uint64_t written = 0;
    bool writeFailed = false;
};

// The limit for a body written into fd: the configured one, and never more
// than its file system's free space less the margin.
std::uint64_t BodyLimit(int fd, const DownloadLimits& limits) {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return limits.maxBytes;
    // The cast comes first so that the product is computed in 64 bits. With 500 MB free and a
    // margin of 100 MB the limit is at most 400 MB; with 80 MB free it is 0.
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    return std::min(limits.maxBytes, free > limits.freeSpaceMargin ? free - limits.freeSpaceMargin : 0);
}

// write may take fewer bytes than offered: if 10000 of 16384 are taken, the next pass offers the
// remaining 6384. An interrupted call is simply repeated.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A chunk is accepted or refused whole: with maxBytes 1000 and 900 written, 100 bytes still fit,
// while 101 are refused before any is written. The error return makes libcurl end the transfer.
size_t OnBody(char* data, size_t one, size_t count, void* user) {
    const size_t size = one * count;
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastData = Clock::now();
    // Bodies without an announced length are stopped here, at the limit.
    if (size > transfer->maxBytes - transfer->written || !WriteAll(transfer->fd, data, size)) {
        transfer->writeFailed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->written += size;
    return size;
}

// Headers count as signs of life for the stall check. Returning less than the full size would make
// libcurl abort.
size_t OnHeader(char*, size_t one, size_t count, void* user) {
    static_cast<Transfer*>(user)->lastData = Clock::now();
    return one * count;
}

// curl_easy_setopt is variadic and converts nothing, so a number must be passed in the exact type
// the option reads, hence 1L and the cast to curl_off_t.
template <class Value>
void Set(CURL* easy, CURLoption option, Value value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) throw std::runtime_error("libcurl refused an option");
}

void Configure(CURL* easy, const std::string& address, const DownloadLimits& limits, const std::string& caFile,
               Transfer& transfer) {
    Set(easy, CURLOPT_URL, address.c_str());
    Set(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Set(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Set(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
    Set(easy, CURLOPT_FAILONERROR, 1L);
    Set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) Set(easy, CURLOPT_CAINFO, caFile.c_str());
    Set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limits.connectTimeout).count()));
    Set(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.wholeTimeout.count()));
    // A body announced longer than the limit is refused before it starts.
    Set(easy, CURLOPT_MAXFILESIZE_LARGE,
        static_cast<curl_off_t>(std::min<std::uint64_t>(transfer.maxBytes, std::numeric_limits<curl_off_t>::max())));
    Set(easy, CURLOPT_NOSIGNAL, 1L);
    Set(easy, CURLOPT_USERAGENT, "Verbatik");
    Set(easy, CURLOPT_WRITEFUNCTION, OnBody);
    // libcurl keeps this address, so the record must stay in place until the transfer is over.
    Set(easy, CURLOPT_WRITEDATA, &transfer);
    Set(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(easy, CURLOPT_HEADERDATA, &transfer);
}

// Runs the transfer to its end, keeping the window served; true when it succeeded.
bool Run(CURLM* multi, Transfer& transfer, const DownloadLimits& limits, const std::function<bool()>& whileWaiting) {
    const auto started = Clock::now();
    auto lastWaiting = started;
    for (int running = 1;;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) return false;
        if (running == 0) break;
        const auto now = Clock::now();
        if (now - transfer.lastData >= limits.stallTimeout || now - started >= limits.wholeTimeout) return false;
        // Polling returns early when data arrives, so the interval is measured here to keep a fast
        // transfer from calling whileWaiting on each pass.
        if (whileWaiting && now - lastWaiting >= kWaitingInterval) {
            lastWaiting = now;
            if (!whileWaiting()) return false;
        }
        if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) return false;
    }
    int left = 0;
    // CURLM_OK above speaks only for the multi stack; the transfer's own result arrives as a
    // message.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) return message->data.result == CURLE_OK;
    }
    return false;
}

}  // namespace

CurlDownloader::CurlDownloader(DownloadLimits limits, std::string caFile)
    : limits_(limits), caFile_(std::move(caFile)) {}

bool CurlDownloader::DownloadWebPage(const std::string& address, const std::string& file,
                                     const std::function<bool()>& whileWaiting) {
    InitialiseCurlOnce();
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    // Closing counts as part of success, since some file systems report a failed write only then.
    // An exception from whileWaiting can reach the handler because Run calls it directly, not
    // through a libcurl callback.
    try {
        // Half a document must not pass for a whole one.
        if (Fetch(address, fd.get(), whileWaiting) && fd.close()) return true;
    } catch (...) {
        EmptyFile(file);
        throw;
    }
    EmptyFile(file);
    return false;
}

bool CurlDownloader::Fetch(const std::string& address, int fd, const std::function<bool()>& whileWaiting) const {
    // Declared in this order so that the easy handle leaves the multi stack, then
    // is cleaned up, before the stack itself is.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy || !multi) return false;
    Transfer transfer{fd, Clock::now(), BodyLimit(fd, limits_)};
    Configure(easy.get(), address, limits_, caFile_, transfer);
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) return false;
    const Attached attached{multi.get(), easy.get()};

    if (!Run(multi.get(), transfer, limits_, whileWaiting) || transfer.writeFailed) return false;
    // Checked in addition to CURLOPT_FAILONERROR, which can let some statuses through, notably 401
    // and 407 when authentication is involved.
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return status < 400;
}

}  // namespace vbk
