// Opening a document: its bytes read once, tried with the password forms,
// read from a repair copy when its cross-reference table leads nowhere.
#include "pagemill/Extract.h"

#include "pagemill/Repair.h"
#include "pagemill/Streams.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace pagemill {
namespace {

// A PDF announces itself with "%PDF-" within its first 1024 bytes (poppler reads
// many that do not).
bool LooksLikePdf(const std::vector<char>& bytes) {
    const size_t n = std::min<size_t>(bytes.size(), 1024);
    static constexpr char kMark[] = "%PDF-";
    return std::search(bytes.begin(), bytes.begin() + static_cast<long>(n), kMark, kMark + 5) !=
           bytes.begin() + static_cast<long>(n);
}

// An encrypted document that the passwords do not open comes back locked
// (not ok, errEncrypted); one that cannot be read at all, as nullptr.
std::unique_ptr<PDFDoc> Load(const Bytes& bytes, const std::string& owner, const std::string& user) {
    auto doc = std::make_unique<PDFDoc>(
        new MemStream(bytes->data(), 0, static_cast<Goffset>(bytes->size()), Object(objNull)),
        std::optional<GooString>(std::in_place, owner), std::optional<GooString>(std::in_place, user));
    if (!doc->isOk() && doc->getErrorCode() != errEncrypted) return nullptr;
    return doc;
}

bool IsLocked(const PDFDoc& doc) {
    return !doc.isOk();
}

// What poppler cannot read is refused: as no PDF at all when it does not even
// start like one, as a damaged one otherwise.
Result Unreadable(const Bytes& bytes) {
    return LooksLikePdf(*bytes) ? kCannotOpen : kNotPdf;
}

bool ReadsFirstPage(PDFDoc& doc) {
    return doc.getNumPages() > 0 && doc.getPage(1) != nullptr;
}

// Whether poppler has a page dictionary for any page from begin to end
// (zero-based, end excluded). A page whose dictionary it has is read, however
// blank; one it cannot find in the page tree, or that is no dictionary, is not.
bool ReadsAPageOf(PDFDoc& doc, int begin, int end) {
    end = std::min(end, doc.getNumPages());
    for (int i = std::max(begin, 0); i < end; ++i)
        if (doc.getPage(i + 1) != nullptr) return true;
    return false;
}

struct Loaded {
    Bytes bytes;
    std::unique_ptr<PDFDoc> doc;
};

// The first of the repair copies that poppler loads and that passes good (see Repair.h).
template <std::size_t N, typename Good>
Loaded Repaired(const Repair (&repairs)[N], const Bytes& bytes, const std::string& owner, const std::string& user,
                Good good) {
    for (Repair repair : repairs) {
        Bytes copy = RepairedCopy(bytes, repair);
        if (!copy) continue;
        std::unique_ptr<PDFDoc> doc = Load(copy, owner, user);
        if (doc && good(*doc)) return {std::move(copy), std::move(doc)};
    }
    return {};
}

// A document that poppler cannot load at all, or whose first page it cannot
// find, is read from a repair copy when one does better. A document none of
// whose pages can be read is a damaged one, not an empty text.
//
// Poppler leaves an encrypted document that the passwords do not open locked:
// its pages must not be asked for then, and it is loaded again with the next
// form of the passwords rather than unlocked. Whether passwords were
// given tells "needs a password" from "wrong password"; a document protected
// by an owner password alone opens with none, so that is tried too.
Result Open(const Bytes& bytes, const std::string& owner, const std::string& user, OpenDocument& out,
            vbk::Reason& reason) {
    Loaded loaded{bytes, Load(bytes, owner, user)};
    if (!loaded.doc)
        loaded =
            Repaired(kRepairsForNoLoad, bytes, owner, user, [](PDFDoc& d) { return IsLocked(d) || ReadsFirstPage(d); });
    if (!loaded.doc) return Unreadable(bytes);
    std::unique_ptr<PDFDoc>& doc = loaded.doc;
    const auto opened = [&](const std::string& o, const std::string& u) {
        Bytes used = loaded.bytes;
        if (!ReadsFirstPage(*doc)) {
            Loaded repaired =
                Repaired(kRepairsForNoPage, used, o, u, [](PDFDoc& d) { return !IsLocked(d) && ReadsFirstPage(d); });
            if (repaired.doc) {
                doc = std::move(repaired.doc);
                used = std::move(repaired.bytes);
            }
        }
        if (!ReadsAPageOf(*doc, 0, doc->getNumPages())) return Unreadable(bytes);
        out = OpenDocument(std::move(used), std::move(doc), o, u);
        return kWritten;
    };
    if (!IsLocked(*doc)) return opened(owner, user);
    for (const PasswordPair& form : PasswordForms(owner, user)) {
        doc = Load(loaded.bytes, form.owner, form.user);
        if (doc && !IsLocked(*doc)) return opened(form.owner, form.user);
    }
    const bool given = !owner.empty() || !user.empty();
    if (!given) return kPasswordRequired;
    doc = Load(loaded.bytes, "", "");
    if (doc && !IsLocked(*doc)) return opened("", "");
    reason = vbk::Reason::WrongPassword;
    return kCannotOpen;
}

}  // namespace

OpenDocument::OpenDocument() = default;
OpenDocument::OpenDocument(Bytes bytes, std::unique_ptr<PDFDoc> doc, std::string owner, std::string user)
    : bytes_(std::move(bytes)),
      streams_(std::make_shared<SharedStreams>()),
      doc_(std::move(doc)),
      owner_(std::move(owner)),
      user_(std::move(user)) {}
OpenDocument::OpenDocument(OpenDocument&&) noexcept = default;
OpenDocument& OpenDocument::operator=(OpenDocument&& other) noexcept {
    // The document goes before the bytes it reads from.
    doc_ = std::move(other.doc_);
    streams_ = std::move(other.streams_);
    bytes_ = std::move(other.bytes_);
    owner_ = std::move(other.owner_);
    user_ = std::move(other.user_);
    return *this;
}
OpenDocument::~OpenDocument() {
    doc_.reset();
}

int OpenDocument::pageCount() const {
    return doc_ ? doc_->getNumPages() : 0;
}

bool OpenDocument::readsAPageOf(int begin, int end) const {
    return doc_ && ReadsAPageOf(*doc_, begin, end);
}

std::unique_ptr<PDFDoc> OpenDocument::openAnother() const {
    std::unique_ptr<PDFDoc> doc = Load(bytes_, owner_, user_);
    if (doc && IsLocked(*doc)) doc.reset();
    return doc;
}

std::unique_ptr<poppler::document> OpenDocument::openForRendering() const {
    if (bytes_->size() > static_cast<size_t>(INT_MAX)) return nullptr;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes_->data(), static_cast<int>(bytes_->size()), owner_, user_));
    if (doc && doc->is_locked()) doc.reset();
    return doc;
}

LoadedDocument LoadedDocument::load(const std::string& path, const std::string& owner, const std::string& user,
                                    const LoadedDocument* previous) {
    LoadedDocument d;
    d.path_ = path;
    d.owner_ = owner;
    d.user_ = user;
    errno = 0;
    if (!StatFile(path, d.stamp_)) {  // missing, a folder, or not readable: kCannotOpen
        d.reason_ = errno == ENOENT || errno == ENOTDIR ? vbk::Reason::Missing : vbk::Reason::Unreadable;
        return d;
    }
    if (previous && previous->bytes_ && previous->path_ == path && previous->stamp_ == d.stamp_)
        d.bytes_ = previous->bytes_;
    else
        d.bytes_ = ReadWholeFile(path);
    if (!d.bytes_) {
        d.reason_ = vbk::Reason::Unreadable;
        return d;
    }
    d.result_ = Open(d.bytes_, owner, user, d.doc_, d.reason_);
    return d;
}

bool LoadedDocument::isFor(const std::string& path, const std::string& owner, const std::string& user) const {
    FileStamp now;
    return path == path_ && owner == owner_ && user == user_ && StatFile(path, now) && now == stamp_;
}

}  // namespace pagemill
