// A picture in one DCT filter decoded to grey by libjpeg itself: its luma
// alone (the colour planes are not transformed) and, for a picture finer than
// wanted, at a fraction of its size, which libjpeg reaches in the transform
// instead of decoding every pixel and then shrinking them. Internal header.
#pragma once

#include <memory>
#include <vector>

class Object;
class PDFDoc;

namespace pagemill {

class JpegGreyRows {
public:
    // None for a picture this does not decode: other filters, a Decode array,
    // other than one or three components of 8 bits, an encrypted document, or
    // data libjpeg refuses. Rows come at least wide x high, where the picture has as many.
    static std::unique_ptr<JpegGreyRows> For(PDFDoc& doc, const Object& image, int components, int wide, int high);
    // Whether the picture's data is of the kind For decodes.
    static bool Decodes(const Object& image);
    // Rows of the picture's colours at an eighth of its size (the blocks' mean
    // colours, nearly without a transform), three bytes a pixel: luma and the
    // two chroma, 128 for grey. None for a picture not in YCbCr.
    static std::unique_ptr<JpegGreyRows> ColoursAtAnEighth(PDFDoc& doc, const Object& image);
    ~JpegGreyRows();
    JpegGreyRows(const JpegGreyRows&) = delete;
    JpegGreyRows& operator=(const JpegGreyRows&) = delete;

    int width() const;  // in pixels
    int height() const;
    // The next row; nullptr after the last, or where the data is damaged.
    const unsigned char* next();

private:
    struct Decoder;
    explicit JpegGreyRows(std::unique_ptr<Decoder> decoder);
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace pagemill
