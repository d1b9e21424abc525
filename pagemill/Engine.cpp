#include "pagemill/PageMill.h"

#include "pagemill/Extract.h"
#include "pagemill/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <system_error>

namespace pagemill {

std::string OutputPathFor(const std::string& pdfPath, const std::string& outputFileName, bool simpleHtml) {
    namespace fs = std::filesystem;
    const char* extension = simpleHtml ? ".html" : ".txt";
    if (outputFileName.empty()) return fs::path(pdfPath).replace_extension(extension).string();
    if (outputFileName.back() == '/') {
        fs::path name = fs::path(pdfPath).filename().replace_extension(extension);
        return outputFileName + name.string();
    }
    return outputFileName;
}

namespace {

// Only a regular file is removed: the output may be a device such as /dev/null.
void RemoveIfRegular(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

// The output file, closed on every path out; a failed write is remembered.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~OutputFile() {
        if (file_) std::fclose(file_);
    }
    bool isOpen() const { return file_ != nullptr; }
    bool write(std::string_view bytes) {
        ok_ = ok_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
        return ok_;
    }
    // Closes the file; a file that could not be written completely is removed.
    bool finish() {
        ok_ = std::fclose(file_) == 0 && ok_;
        file_ = nullptr;
        if (!ok_) RemoveIfRegular(path_);
        return ok_;
    }
    void discard() {
        std::fclose(file_);
        file_ = nullptr;
        RemoveIfRegular(path_);
    }

private:
    std::string path_;
    std::FILE* file_;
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

std::string TitleFor(const std::string& pdfPath, const Settings& s) {
    std::string name = std::filesystem::path(pdfPath).filename().string();
    return Encode(name, static_cast<Encoding>(s.encoding));
}

}  // namespace

struct Engine::Impl {
    unsigned threads = 0;
    LoadedDocument cached;  // the file of the last pageCount(), kept for its convert()

    Result convert(const std::string& pdfPath, const Settings& s, std::string* written);
    Result write(const OpenDocument& doc, const std::string& pdfPath, const Settings& s, std::string* written);
};

Engine::Engine() : impl_(std::make_unique<Impl>()) { RoutePopplerMessages(); }

Engine::~Engine() = default;

void Engine::setThreadCount(unsigned threads) { impl_->threads = threads; }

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
    try {
        Result r = impl_->convert(pdfPath, settings, written);
        impl_->cached = {};
        return r;
    } catch (...) {
        impl_->cached = {};
        return kUnknownError;
    }
}

Result Engine::Impl::convert(const std::string& pdfPath, const Settings& s, std::string* written) {
    if (!ValidFormat(s)) return kInvalidFormat;
    if (!cached.isFor(pdfPath, s.ownerPassword, s.userPassword))
        cached = LoadedDocument::load(pdfPath, s.ownerPassword, s.userPassword, &cached);
    if (cached.result() != kWritten) return cached.result();
    return write(cached.document(), pdfPath, s, written);
}

Result Engine::Impl::write(const OpenDocument& doc, const std::string& pdfPath, const Settings& s,
                           std::string* written) {
    const std::string outPath = OutputPathFor(pdfPath, s.outputFileName, s.simpleHtml);
    OutputFile out(outPath);
    if (!out.isOpen()) return kCannotCreateOutput;

    const PageFormatter formatter(s);
    const auto lineEnd = static_cast<LineEnd>(s.lineEnd);
    if (s.simpleHtml)
        out.write(HtmlHead(TitleFor(pdfPath, s), static_cast<Encoding>(s.encoding), lineEnd, !s.noPageBreaks));
    const ExtractOptions options{RangeFor(s, doc.pageCount()), s.keepOriginalLayout, threads};
    const bool extracted = ExtractPages(
        doc, options, [&](std::string_view pageText) { return formatter.format(pageText); },
        [&](std::string_view bytes) { return out.write(bytes); });
    if (!extracted) {
        out.discard();
        return kUnknownError;
    }
    if (s.simpleHtml) out.write(HtmlTail(lineEnd));
    if (!out.finish()) return kUnknownError;
    if (written) *written = FullPath(outPath);
    return kWritten;
}

}  // namespace pagemill
