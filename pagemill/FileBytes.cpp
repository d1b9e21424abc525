/*
 * Stamps regular files by size and modification time and reads them whole into shared buffers,
 * telling failure by the return value.
 */
#include "pagemill/Extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace pagemill {

bool StatFile(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    return true;
}

Bytes ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    auto bytes = std::make_shared<std::vector<char>>();
    // Asked of the descriptor, so type and size belong to the file being read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A file that ends before its stated size fails whole; an empty one skips the loop and
            // gives an empty, non-null buffer.
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok ? bytes : nullptr;
}

}  // namespace pagemill
