#include "pagemill/PageMill.h"

#include "core/Leftovers.h"
#include "core/OutputNames.h"

#include "pagemill/Debug.h"
#include "pagemill/Extract.h"
#include "pagemill/Ocr.h"
#include "pagemill/TextFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace pagemill {

std::string OutputPathFor(const std::string& pdfPath, const std::string& outputFileName, bool simpleHtml) {
    return vbk::OutputFileFor(pdfPath, outputFileName, simpleHtml);
}

namespace {

// Whether writing path would write the document itself: the files are compared,
// so another spelling of the path, a symbolic link or a hard link count too.
bool IsSameFile(const std::string& path, const std::string& document) {
    struct stat out {
    }, in{};
    return ::stat(path.c_str(), &out) == 0 && ::stat(document.c_str(), &in) == 0 && out.st_dev == in.st_dev &&
           out.st_ino == in.st_ino;
}

// Only a regular file is removed: the output may be a device such as /dev/null.
void RemoveIfRegular(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

// The output file. A regular file (new or replaced) is written beside its target
// under a hidden temporary name and renamed into place when finished, so a
// conversion that stops part-way (a failed write, a full disk, a stopped or
// killed host) never leaves a half-written file nor destroys the previous one.
// A symbolic link at the path is replaced the same way: what it points to is
// never written, so nobody can plant a link in a shared folder and have a
// conversion fill another file. An existing text that cannot be replaced whole
// (no temporary can be made beside it) is left as it is and the document fails;
// only a new file may be written directly, and it is removed if not finished.
// Devices and pipes are written directly.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path_(path) {
        struct stat st {};
        const bool exists = ::lstat(path.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) return;
        const bool link = exists && S_ISLNK(st.st_mode);
        const bool regular = exists && S_ISREG(st.st_mode);
        replacing_ = regular || link;
        if (!exists || replacing_) openTemporary(regular ? static_cast<int>(st.st_mode & 07777) : -1);
        // A rename is the only way into the folder that cannot do harm: a folder
        // that takes no new file takes no rename either, so there is nowhere
        // else on that file system to build the text.
        if (!file_ && (regular || link)) return;
        // A new file where no temporary can be made (exclusive: never through a link
        // planted meanwhile), or a device or pipe.
        if (!file_) file_ = std::fopen(path.c_str(), exists ? "wb" : "wbx");
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~OutputFile() {
        if (!file_) return;
        std::fclose(file_);
        discard();
    }
    bool isOpen() const { return file_ != nullptr; }
    // A write, flush, close or rename of the text failed (a full disk, say).
    bool failed() const { return !ok_; }
    bool write(std::string_view bytes) {
        ok_ = ok_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
        return ok_;
    }
    bool finish() {
        if (!ok_) return false;
        ok_ = std::fflush(file_) == 0;
        // A new text is linked in at its name at once: no named temporary is
        // ever left for a host ended in between. One that replaces a text needs
        // a name to rename from; the sweep of the next run removes one left.
        bool placed = false;
        if (ok_ && anonymous_ && !replacing_) placed = linkInPlace();
        if (ok_ && anonymous_ && !placed) ok_ = nameTemporary();
        ok_ = (std::fclose(file_) == 0) && ok_;
        file_ = nullptr;
        if (ok_ && !placed && !temp_.empty()) ok_ = std::rename(temp_.c_str(), path_.c_str()) == 0;
        if (!ok_) discard();
        return ok_;
    }

private:
    std::string folder() const {
        const std::size_t slash = path_.rfind('/');
        return slash == std::string::npos ? std::string("./") : path_.substr(0, slash + 1);
    }
    // The output's name, shortened, is kept only to tell the user whose file it is:
    // the temporary name must fit where the output's own name (up to 255 bytes) does.
    std::string candidateName() { return vbk::LeftoverName(path_, "part", ++counter_, kTemporaryNameKept); }

    // An unnamed file in the target's folder vanishes by itself if the process dies;
    // only a finished one gets a name. Where that is not to be had, a hidden named one.
    void openTemporary(int keepMode) {
        int fd = -1;
        if (::access("/proc/self/fd", X_OK) == 0) fd = ::open(folder().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        anonymous_ = fd >= 0;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp_ = candidateName();
            // O_EXCL: never write through somebody else's file or link of that name.
            fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            temp_.clear();
            return;
        }
        if (keepMode >= 0) ::fchmod(fd, static_cast<mode_t>(keepMode));
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            discard();
            temp_.clear();
            anonymous_ = false;
        }
    }
    std::string self() const { return "/proc/self/fd/" + std::to_string(::fileno(file_)); }
    // false when a file took the name meanwhile: it is replaced as any other.
    bool linkInPlace() { return ::linkat(AT_FDCWD, self().c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0; }
    bool nameTemporary() {
        const std::string self = this->self();
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = candidateName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
            if (errno != EEXIST) break;
        }
        temp_.clear();
        return false;
    }
    void discard() {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        else if (!anonymous_)
            RemoveIfRegular(path_);
    }

    // At most 1 + 64 + 1 + 10 + 1 + 10 + 5 bytes in all.
    static constexpr std::size_t kTemporaryNameKept = 64;
    inline static std::atomic<unsigned> counter_{0};
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool anonymous_ = false;
    bool replacing_ = false;  // a file or link was at the path
    bool ok_ = true;
};

std::string FullPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

bool ValidFormat(const Settings& s) {
    return s.lineEnd >= 0 && s.lineEnd <= 2 && s.encoding >= 0 && s.encoding <= 2;
}

// Both 0 = all pages; 0 alone = open at that end; a range beyond the document is cut to it.
PageRange RangeFor(const Settings& s, int pages) {
    int first = s.firstPage > 0 ? s.firstPage : 1;
    int last = s.lastPage > 0 ? std::min(s.lastPage, pages) : pages;
    return {first - 1, last};
}

std::mutex defaultOcrMutex;
OcrSettings defaultOcr;

OcrSettings DefaultOcrSettings() {
    std::lock_guard lock(defaultOcrMutex);
    return defaultOcr;
}

std::string TitleFor(const std::string& pdfPath) {
    return std::filesystem::path(pdfPath).filename().string();
}

}  // namespace

void SetDefaultOcrSettings(const OcrSettings& settings) {
    std::lock_guard lock(defaultOcrMutex);
    defaultOcr = settings;
}

struct Engine::Impl {
    unsigned threads = 0;
    OcrEngines ocr{DefaultOcrSettings()};
    LoadedDocument cached;  // the file of the last pageCount(), kept for its convert()
    std::function<void()> pageDone;
    vbk::Reason failure = vbk::Reason::None;  // of the last convert()
    std::uint64_t unmapped = 0;               // of the last convert()

    Result convert(const std::string& pdfPath, const Settings& s, std::string* written);
    Result write(const OpenDocument& doc, const std::string& pdfPath, const Settings& s, std::string* written);
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {
    RoutePopplerMessages();
}

Engine::~Engine() = default;

void Engine::setPageProgress(std::function<void()> pageDone) {
    impl_->pageDone = std::move(pageDone);
}

void Engine::setThreadCount(unsigned threads) {
    impl_->threads = threads;
}

void Engine::setOcr(const OcrSettings& settings) {
    impl_->ocr.configure(settings);
}

void Engine::setPageReading(std::function<void(int)> reading) {
    impl_->ocr.setReading(std::move(reading));
}

int Engine::pageCount(const std::string& pdfPath, const std::string& ownerPassword, const std::string& userPassword) {
    try {
        impl_->cached = LoadedDocument::load(pdfPath, ownerPassword, userPassword, &impl_->cached);
        return impl_->cached.pageCount();
    } catch (...) {
        impl_->cached = {};
        return 0;
    }
}

Result Engine::convert(const std::string& pdfPath, const Settings& settings, std::string* written) {
    impl_->failure = vbk::Reason::None;
    impl_->unmapped = 0;
    try {
        Result r = impl_->convert(pdfPath, settings, written);
        impl_->cached = {};
        return r;
    } catch (const std::bad_alloc&) {
        impl_->cached = {};
        impl_->failure = vbk::Reason::Memory;
        return kUnknownError;
    } catch (...) {
        impl_->cached = {};
        return kUnknownError;
    }
}

vbk::Reason Engine::failure() const {
    return impl_->failure;
}

std::uint64_t Engine::unmappedCharacters() const {
    return impl_->unmapped;
}

Result Engine::Impl::convert(const std::string& pdfPath, const Settings& s, std::string* written) {
    if (!ValidFormat(s)) return kInvalidFormat;
    if (!cached.isFor(pdfPath, s.ownerPassword, s.userPassword))
        cached = LoadedDocument::load(pdfPath, s.ownerPassword, s.userPassword, &cached);
    Debug("%s: %d pages", pdfPath.c_str(), cached.pageCount());
    if (cached.result() != kWritten) {
        failure = cached.reason();
        return cached.result();
    }
    return write(cached.document(), pdfPath, s, written);
}

Result Engine::Impl::write(const OpenDocument& doc, const std::string& pdfPath, const Settings& s,
                           std::string* written) {
    const std::string outPath = OutputPathFor(pdfPath, s.outputFileName, s.simpleHtml);
    // "report.txt" converted beside itself would replace the document with its own text.
    if (IsSameFile(outPath, pdfPath)) return kCannotCreateOutput;
    // A range none of whose pages can be read is a damaged document: no text file for it.
    // (A range beyond the document, with no page at all, gives an empty text.)
    const PageRange range = RangeFor(s, doc.pageCount());
    if (range.begin < range.end && !doc.readsAPageOf(range.begin, range.end)) return kCannotOpen;
    vbk::LeftoverSweep::process().meet(outPath);
    OutputFile out(outPath);
    if (!out.isOpen()) return kCannotCreateOutput;

    const PageFormatter formatter(s);
    const auto lineEnd = static_cast<LineEnd>(s.lineEnd);
    if (s.simpleHtml)
        out.write(HtmlHead(TitleFor(pdfPath), static_cast<Encoding>(s.encoding), lineEnd, !s.noPageBreaks));
    const ExtractOptions options{range, s.keepOriginalLayout, threads, &ocr, &pageDone};
    const bool extracted = ExtractPages(
        doc, options, [&](std::string_view pageText) { return formatter.format(pageText); },
        [&](std::string_view bytes) { return out.write(bytes); });
    unmapped = formatter.unmapped();
    // A text that cannot be written whole is the output file's failure, whatever
    // stopped it (a full disk is the usual one).
    if (!extracted) return out.failed() ? kCannotCreateOutput : kUnknownError;
    if (s.simpleHtml) out.write(HtmlTail(lineEnd));
    if (!out.finish()) return kCannotCreateOutput;
    if (written) *written = FullPath(outPath);
    return kWritten;
}

}  // namespace pagemill
