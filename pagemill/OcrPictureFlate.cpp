#include "pagemill/OcrPictureFlate.h"

#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pagemill {
namespace {

// A picture of at most this many bytes inflated is inflated at once by
// libdeflate, several times faster than zlib; a larger one a row at a time.
constexpr std::size_t kMostWholeBytes = 64 << 20;
constexpr int kChunk = 1 << 16;

// Paeth's prediction: of left, above and corner, the one nearest left + above - corner.
inline int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    // Without branches: the data decides each pixel's way, unpredictably.
    const int nearer = (pb <= pc) ? b : c;
    return ((pa <= pb) & (pa <= pc)) ? a : nearer;
}

// Paeth undone on a row of whole pixels of Bpp bytes, every Step-th byte: each
// lane's left and corner are kept in registers, not read back from the bytes
// just written, which would hold each byte up by a store's round trip.
template <int Step, int Bpp>
void UndoPaeth(unsigned char* x, const unsigned char* above, std::size_t n) {
    constexpr int kLanes = Bpp / Step;
    int left[kLanes] = {}, corner[kLanes] = {};  // 0 for the first pixel: above
    for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
        for (int k = 0; k < kLanes; ++k) {
            const std::size_t j = i + static_cast<std::size_t>(k * Step);
            const int b = above[j];
            const int value = (x[j] + Paeth(left[k], b, corner[k])) & 0xff;
            x[j] = static_cast<unsigned char>(value);
            left[k] = value;
            corner[k] = b;
        }
    }
}

// The same for pixels of any size.
template <int Step>
void UndoPaeth(unsigned char* x, const unsigned char* above, std::size_t n, int bpp) {
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(bpp), n);
    for (std::size_t i = 0; i < first; i += Step) x[i] = static_cast<unsigned char>(x[i] + above[i]);
    for (std::size_t i = first; i < n; i += Step)
        x[i] = static_cast<unsigned char>(x[i] + Paeth(x[i - bpp], above[i], above[i - bpp]));
}

// PNG's row filters undone in place on every Step-th byte of the row: row
// starts with the filter's byte, above is the row before's bytes (their
// filter undone). Each byte is predicted from the same byte of the pixel to
// the left and the one above, so a 16-bit sample's high bytes (Step 2) are
// undone without its low ones.
template <int Step>
void Unfilter(unsigned char* row, const unsigned char* above, std::size_t size, int bpp) {
    unsigned char* x = row + 1;
    const std::size_t n = size - 1, first = std::min<std::size_t>(static_cast<std::size_t>(bpp), n);
    switch (row[0]) {
        case 1:
            for (std::size_t i = first; i < n; i += Step) x[i] = static_cast<unsigned char>(x[i] + x[i - bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; i += Step) x[i] = static_cast<unsigned char>(x[i] + above[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < first; i += Step) x[i] = static_cast<unsigned char>(x[i] + above[i] / 2);
            for (std::size_t i = first; i < n; i += Step)
                x[i] = static_cast<unsigned char>(x[i] + (x[i - bpp] + above[i]) / 2);
            break;
        case 4:
            // The usual pixels with their lanes in registers; a row of part
            // pixels (a picture of fewer than 8 bits) is a row of whole bytes.
            if (n % static_cast<std::size_t>(bpp) != 0)
                UndoPaeth<Step>(x, above, n, bpp);
            else if (Step == 1 && bpp == 1)
                UndoPaeth<Step, Step>(x, above, n);
            else if (Step == 1 && bpp == 3)
                UndoPaeth<Step, 3 * Step>(x, above, n);
            else if (Step == 1 && bpp == 4)
                UndoPaeth<Step, 4 * Step>(x, above, n);
            else if (Step == 2 && bpp == 2)
                UndoPaeth<Step, Step>(x, above, n);
            else if (Step == 2 && bpp == 6)
                UndoPaeth<Step, 3 * Step>(x, above, n);
            else if (Step == 2 && bpp == 8)
                UndoPaeth<Step, 4 * Step>(x, above, n);
            else
                UndoPaeth<Step>(x, above, n, bpp);
            break;
        default: break;
    }
}

}  // namespace

std::unique_ptr<FlateRows> FlateRows::For(PDFDoc& doc, const Object& image, int width, int height, int components,
                                          int bits) {
    if (doc.getXRef()->isEncrypted()) return nullptr;
    Dict* dict = image.streamGetDict();
    Object filter = dict->lookup("Filter");
    if (filter.isArray() && filter.arrayGetLength() == 1) filter = filter.arrayGet(0);
    if (!filter.isName("FlateDecode")) return nullptr;
    Object parms = dict->lookup("DecodeParms");
    if (parms.isArray() && parms.arrayGetLength() == 1) parms = parms.arrayGet(0);
    bool png = false;
    if (parms.isDict()) {
        const Object predictor = parms.dictLookup("Predictor");
        const int kind = predictor.isInt() ? predictor.getInt() : 1;
        png = kind >= 10;
        if (kind != 1 && !png) return nullptr;
        // The predictor's own shape of a row must be the picture's.
        const auto has = [&](const char* key, int wanted, int fallback) {
            const Object value = parms.dictLookup(key);
            return (value.isInt() ? value.getInt() : fallback) == wanted;
        };
        if (png && (!has("Colors", components, 1) || !has("BitsPerComponent", bits, 8) || !has("Columns", width, 1)))
            return nullptr;
    } else if (!parms.isNull()) {
        return nullptr;
    }
    Stream* raw = image.getStream()->getUndecodedStream();
    if (!raw || raw == image.getStream()) return nullptr;
    auto rows = std::unique_ptr<FlateRows>(new FlateRows(raw, width, height, components, bits, png));
    return rows->ok_ ? std::move(rows) : nullptr;
}

FlateRows::FlateRows(Stream* raw, int width, int height, int components, int bits, bool png)
    : raw_(raw),
      bits_(bits),
      png_(png),
      pixelBytes_(std::max(1, components * bits / 8)),
      samples_(static_cast<std::size_t>(width) * components),
      row_((static_cast<std::size_t>(width) * components * bits + 7) / 8 + (png ? 1 : 0), 0),
      previous_(row_.size(), 0),
      in_(kChunk) {
    raw_->reset();
    // The zlib wrapper is read here, its checksum left unchecked (a damaged
    // picture shows as one): raw deflate data costs less to inflate.
    const int n = raw_->doGetChars(kChunk, in_.data());
    in_.resize(static_cast<std::size_t>(std::max(n, 0)));
    const bool wrapped = n >= 2 && (in_[0] & 0x0f) == 8 && (in_[0] * 256 + in_[1]) % 31 == 0 && !(in_[1] & 0x20);
    ended_ = n <= 0;
    const std::size_t bytes = row_.size() * static_cast<std::size_t>(height);
    if (wrapped && bytes <= kMostWholeBytes && inflateWhole(bytes, wrapped)) {
        ok_ = true;
        return;
    }
    // Row by row from what was read so far, the rest read as it is wanted.
    const std::size_t skip = wrapped ? 2 : 0;
    z_.next_in = in_.data() + std::min(skip, in_.size());
    z_.avail_in = static_cast<uInt>(in_.size() - std::min(skip, in_.size()));
    ok_ = zlib_ = (wrapped ? inflateInit2(&z_, -MAX_WBITS) : inflateInit(&z_)) == Z_OK;
}

FlateRows::~FlateRows() {
    if (zlib_) inflateEnd(&z_);
    raw_->close();
}

// The rest of the data read and inflated into whole_; false where it is
// damaged or longer than the picture (it is inflated row by row then, as far as it goes).
bool FlateRows::inflateWhole(std::size_t bytes, bool wrapped) {
    while (!ended_) {
        const std::size_t done = in_.size();
        in_.resize(done + kChunk);
        const int n = raw_->doGetChars(kChunk, in_.data() + done);
        in_.resize(done + static_cast<std::size_t>(std::max(n, 0)));
        ended_ = n <= 0;
    }
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return false;
    whole_ = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(bytes, 1));
    const std::size_t skip = wrapped ? 2 : 0;
    std::size_t out = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress(inflater, in_.data() + skip, in_.size() - skip, whole_.get(), bytes, &out);
    libdeflate_free_decompressor(inflater);
    if (r != LIBDEFLATE_SUCCESS) {
        whole_.reset();
        return false;
    }
    wholeBytes_ = out;
    return true;
}

// Inflates the next row into row_.
bool FlateRows::fill() {
    z_.next_out = row_.data();
    z_.avail_out = static_cast<uInt>(row_.size());
    while (z_.avail_out > 0) {
        if (z_.avail_in == 0 && !ended_) {
            in_.resize(kChunk);
            const int n = raw_->doGetChars(kChunk, in_.data());
            ended_ = n <= 0;
            z_.next_in = in_.data();
            z_.avail_in = static_cast<uInt>(std::max(n, 0));
        }
        const int r = inflate(&z_, Z_NO_FLUSH);
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR) || (r == Z_BUF_ERROR && ended_))
            return z_.avail_out == 0;
    }
    return true;
}

const unsigned char* FlateRows::nextBytes() {
    const std::size_t size = row_.size();
    unsigned char* row = nullptr;
    const unsigned char* above = previous_.data() + 1;
    if (whole_) {
        if (wholeAt_ + size > wholeBytes_) return nullptr;
        row = whole_.get() + wholeAt_;
        if (wholeAt_ > 0) above = row - size + 1;
        wholeAt_ += size;
    } else {
        if (!fill()) return nullptr;
        row = row_.data();
    }
    if (png_) {
        if (bits_ == 16)
            Unfilter<2>(row, above, size, pixelBytes_);
        else
            Unfilter<1>(row, above, size, pixelBytes_);
        if (!whole_) std::swap(row_, previous_);
    }
    return row + (png_ ? 1 : 0);
}

unsigned char* FlateRows::next() {
    const unsigned char* bytes = nextBytes();
    if (!bytes) return nullptr;
    if (bits_ == 8) {
        std::memcpy(samples_.data(), bytes, samples_.size());
    } else if (bits_ == 16) {
        for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] = bytes[2 * i];
    } else {
        const int perByte = 8 / bits_, mask = (1 << bits_) - 1;
        for (std::size_t i = 0; i < samples_.size(); ++i)
            samples_[i] = (bytes[i / perByte] >> (8 - bits_ * (1 + static_cast<int>(i % perByte)))) & mask;
    }
    return samples_.data();
}

}  // namespace pagemill
