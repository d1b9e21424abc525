// The rows of a picture in one plain Flate filter, inflated without poppler,
// whose inflater and predictor cost several times as much. Internal header.
#pragma once

#include <zlib.h>

#include <memory>
#include <vector>

class Object;
class PDFDoc;
class Stream;

namespace pagemill {

class FlateRows {
public:
    // None for a picture in other filters, or a predictor other than PNG's, or
    // of an encrypted document (whose undecoded data is still encrypted).
    static std::unique_ptr<FlateRows> For(PDFDoc& doc, const Object& image, int width, int height, int components,
                                          int bits);
    ~FlateRows();
    FlateRows(const FlateRows&) = delete;
    FlateRows& operator=(const FlateRows&) = delete;

    // The next row's samples, as ImageStream gives them: a byte a sample, a
    // 16-bit sample by its high byte. nullptr once the data ends or is damaged.
    unsigned char* next();

private:
    FlateRows(Stream* raw, int width, int height, int components, int bits, bool png);
    bool inflateWhole(std::size_t bytes, bool wrapped);
    bool fill();
    // The next row's bytes, its filter undone: the filter's byte first where it has one.
    const unsigned char* nextBytes();

    Stream* raw_;
    const int bits_;
    const bool png_;
    const int pixelBytes_;
    std::vector<unsigned char> samples_, row_, previous_, in_;
    // The whole picture inflated at once, where it is small enough; its next row.
    std::unique_ptr<unsigned char[]> whole_;
    std::size_t wholeBytes_ = 0, wholeAt_ = 0;
    z_stream z_{};
    bool ok_ = false, ended_ = false, zlib_ = false;
};

}  // namespace pagemill
