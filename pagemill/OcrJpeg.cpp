/*
 * Takes the still-compressed JPEG bytes out of a PDF image stream and has libjpeg decode them row
 * by row, at a reduced size where that is enough. The two factories screen the image dictionary,
 * copy the bytes into a Decoder and start it; an object is handed out only once that succeeds, so
 * width, height and next can rely on a running decompressor. Errors inside libjpeg come back by
 * longjmp and end as a null result.
 */
#include "pagemill/OcrJpeg.h"

#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

namespace pagemill {
namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, which JumpOut casts
// to the whole struct.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own error_exit ends the process, and it must not return, hence the jump.
[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Silent(j_common_ptr, int) {}

// A one-element filter array counts as the bare name. Decode parameters or a Decode array would
// change what the samples mean, and libjpeg sees neither, so their presence refuses the picture.
bool OnlyDct(Dict* dict) {
    Object filter = dict->lookup("Filter");
    if (filter.isArray() && filter.arrayGetLength() == 1) filter = filter.arrayGet(0);
    return filter.isName("DCTDecode") && dict->lookup("DecodeParms").isNull() && dict->lookup("Decode").isNull();
}

std::vector<unsigned char> RawBytes(const Object& image) {
    std::vector<unsigned char> bytes;
    Stream* raw = image.getStream()->getUndecodedStream();
    if (!raw || raw == image.getStream()) return bytes;
    raw->reset();
    for (;;) {
        const std::size_t done = bytes.size();
        bytes.resize(done + 65536);
        const int n = raw->doGetChars(65536, bytes.data() + done);
        // Trims the block to what was really read, so a short read leaves no zeros between pieces.
        bytes.resize(done + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    raw->close();
    return bytes;
}

}  // namespace

// info keeps pointers to error and bytes, so a Decoder must stay where it was made and bytes must
// not change after start.
struct JpegGreyRows::Decoder {
    jpeg_decompress_struct info{};
    ErrorJump error{};
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> row;
    bool created = false, failed = false;

    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }

    // Header, scale and start; false where libjpeg refuses the data. In
    // colour: YCbCr data in its own colours, at an eighth.
    bool start(int components, int wide, int high, bool colour = false) {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = JumpOut;
        error.manager.emit_message = Silent;
        // Lands here when a libjpeg call below fails.
        if (setjmp(error.jump)) return false;
        jpeg_create_decompress(&info);
        created = true;
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != components) return false;
        // Luma is grey only in these; Adobe's RGB or CMYK data is left to poppler.
        if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr) return false;
        if (colour && info.jpeg_color_space != JCS_YCbCr) return false;
        info.out_color_space = colour ? JCS_YCbCr : JCS_GRAYSCALE;
        // The smallest of an eighth, a quarter and a half of the size that still
        // has the rows wanted: the sizes libjpeg's transform reaches for less
        // (at other eighths it costs as much as the whole size).
        const auto covers = [&](unsigned eighths) {
            return (info.image_width * eighths + 7) / 8 >= static_cast<unsigned>(wide) &&
                   (info.image_height * eighths + 7) / 8 >= static_cast<unsigned>(high);
        };
        // For a 2480 x 3508 picture wanted at 1000 x 1414, an eighth gives 310 wide and a quarter
        // 620, so a half, 1240 x 1754, is taken. If none covers, the whole size is.
        unsigned eighths = 1;
        while (eighths < 8 && !covers(eighths)) eighths *= 2;
        info.scale_num = eighths;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
        return info.output_components == (colour ? 3 : 1);
    }

    const unsigned char* next() {
        if (failed || info.output_scanline >= info.output_height) return nullptr;
        // Set anew on each call, since the jump point of start died with its frame.
        if (setjmp(error.jump)) {
            failed = true;
            return nullptr;
        }
        JSAMPROW rows[] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) failed = true;
        // The same buffer serves every row: the caller must use one before asking for the next.
        return failed ? nullptr : row.data();
    }
};

std::unique_ptr<JpegGreyRows> JpegGreyRows::For(PDFDoc& doc, const Object& image, int components, int wide, int high) {
    if (doc.getXRef()->isEncrypted() || !image.isStream() || (components != 1 && components != 3) ||
        !OnlyDct(image.streamGetDict()))
        return nullptr;
    auto decoder = std::make_unique<Decoder>();
    decoder->bytes = RawBytes(image);
    if (decoder->bytes.empty() || !decoder->start(components, wide, high)) return nullptr;
    return std::unique_ptr<JpegGreyRows>(new JpegGreyRows(std::move(decoder)));
}

std::unique_ptr<JpegGreyRows> JpegGreyRows::ColoursAtAnEighth(PDFDoc& doc, const Object& image) {
    if (doc.getXRef()->isEncrypted() || !image.isStream() || !OnlyDct(image.streamGetDict())) return nullptr;
    auto decoder = std::make_unique<Decoder>();
    decoder->bytes = RawBytes(image);
    // Wanting just 1 x 1 makes the first scale tried, an eighth, suffice.
    if (decoder->bytes.empty() || !decoder->start(3, 1, 1, true)) return nullptr;
    return std::unique_ptr<JpegGreyRows>(new JpegGreyRows(std::move(decoder)));
}

bool JpegGreyRows::Decodes(const Object& image) {
    return image.isStream() && OnlyDct(image.streamGetDict());
}

JpegGreyRows::JpegGreyRows(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
// Defined here, where Decoder is complete, as unique_ptr needs to delete it.
JpegGreyRows::~JpegGreyRows() = default;

// The size after scaling, not the picture's own.
int JpegGreyRows::width() const {
    return static_cast<int>(decoder_->info.output_width);
}

int JpegGreyRows::height() const {
    return static_cast<int>(decoder_->info.output_height);
}

const unsigned char* JpegGreyRows::next() {
    return decoder_->next();
}

}  // namespace pagemill
