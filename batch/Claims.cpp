/*
 * Keeps two inputs from getting the same output name, within one run and across runs. open() loads
 * the recorded pairs into a map from output to input, claim() answers from that map and queues
 * what is new, and commit() appends the queue and releases the lock. A run that writes needs the
 * lock from open() to commit(), or two runs could each find the same name free.
 */
#include "batch/Claims.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vbk::batch {

OutputClaims::~OutputClaims() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with it
}

// outFolder is joined as it stands, so it must end with a separator. Without lock a missing file
// is a success that leaves fd_ at -1, and commit() then writes nothing.
bool OutputClaims::open(const std::string& outFolder, bool lock, std::string& error) {
    file_ = outFolder + kClaimsFile;
    fd_ = ::open(file_.c_str(), lock ? O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && !lock && errno == ENOENT) return true;  // nothing claimed yet
    if (fd_ < 0 || (lock && ::flock(fd_, LOCK_EX) != 0)) {
        error = "cannot use the names file '" + file_ + "': " + std::strerror(errno);
        return false;
    }
    std::string content;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(content.size()))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the names file '" + file_ + "': " + std::strerror(errno);
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // Pairs; an unfinished last one (a run killed while appending) is dropped.
    for (std::size_t start = 0;;) {
        const std::size_t a = content.find('\0', start);
        const std::size_t b = a == std::string::npos ? a : content.find('\0', a + 1);
        if (b == std::string::npos) break;
        // For "a.pdf" NUL "a.txt" NUL, a is 5 and b is 11: "a.txt" maps to "a.pdf" and start
        // becomes 12. emplace keeps the first owner of an output recorded twice.
        owner_.emplace(content.substr(a + 1, b - a - 1), content.substr(start, a - start));
        start = b + 1;
    }
    return true;
}

bool OutputClaims::takenByOther(const std::string& input, const std::string& output) const {
    const auto found = owner_.find(output);
    return found != owner_.end() && found->second != input;
}

std::string OutputClaims::claim(const std::string& input, const std::string& planned) {
    std::string output = planned;
    // Every try is built from planned, so the third is "a (3).txt", not "a (2) (3).txt". A name
    // this input already holds ends the search.
    for (int n = 2; takenByOther(input, output); ++n) output = NextName(planned, n);
    if (owner_.emplace(output, input).second) {
        added_ += input + '\0';
        added_ += output + '\0';
    }
    return output;
}

bool OutputClaims::commit(std::string& error) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < added_.size()) {
        const ssize_t n = ::write(fd_, added_.data() + done, added_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write the names file '" + file_ + "': " + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    added_.clear();
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    return true;
}

std::string NextName(const std::string& output, int n) {
    const std::size_t slash = output.rfind('/');
    const std::size_t dot = output.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/notes" becomes "v1.2/notes (2)".
    const std::size_t cut =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? output.size() : dot;
    return output.substr(0, cut) + " (" + std::to_string(n) + ")" + output.substr(cut);
}

}  // namespace vbk::batch
