/*
 * Turns Frame objects into length-prefixed bytes and back. EncodeFrame appends the fields through
 * the Put helpers, then puts the body's size in front; TakeFrame checks that size and hands the
 * body to DecodeBody, which reads the fields in the same order through a Reader. The layout of
 * each kind is therefore written down twice, and a change to one switch needs the same change in
 * the other. No state is kept between calls: incomplete input stays in the caller's buffer, and
 * malformed input raises std::runtime_error.
 */
#include "core/LocalServerProtocol.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vbk::localserver {

namespace {

// These numbers travel on the wire, so the proxy and its host must agree on them.
enum ValueTag : char { kEmpty = 0, kNumber = 1, kText = 2 };

// Copies the value's bytes as they lie in memory, so T must be trivially copyable and have the
// same size at both ends.
template <typename T>
void PutRaw(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void PutText(std::string& out, const std::string& text) {
    PutRaw<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// A number takes 9 bytes (tag and double); the text "abc" takes 8 (tag, 4-byte size, 3
// characters).
void PutValue(std::string& out, const AutomationValue& value) {
    if (value.isNumber()) {
        out += kNumber;
        PutRaw<double>(out, value.toNumber());
    } else if (value.isText()) {
        out += kText;
        PutText(out, value.toText());
    } else {
        out += kEmpty;
    }
}

// Reads the fields of one frame body; any overrun is a broken frame.
class Reader {
public:
    explicit Reader(std::string_view body) : rest_(body) {}

    template <typename T>
    T raw() {
        need(sizeof(T));
        T value;
        // A field can start at any offset, so it is copied out rather than read through a cast
        // pointer, which would need alignment.
        std::memcpy(&value, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return value;
    }

    std::string text() {
        const auto size = raw<std::uint32_t>();
        // Checked before substr, which would quietly return a shorter text instead of failing.
        need(size);
        std::string result(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return result;
    }

    AutomationValue value() {
        switch (raw<char>()) {
            case kEmpty: return {};
            case kNumber: return raw<double>();
            case kText: return text();
            default: throw std::runtime_error("bad value tag");
        }
    }

    // Leftover bytes mean the two ends disagree about the layout, so they are an error too.
    void finish() const {
        if (!rest_.empty()) throw std::runtime_error("trailing bytes in frame");
    }
    bool atEnd() const { return rest_.empty(); }

private:
    void need(std::size_t n) const {
        if (rest_.size() < n) throw std::runtime_error("short frame");
    }
    std::string_view rest_;
};

Frame DecodeBody(std::string_view body) {
    Reader in(body);
    Frame frame;
    // Any byte can be cast here; one that names no kind ends in the default branch.
    frame.kind = static_cast<FrameKind>(in.raw<char>());
    switch (frame.kind) {
        case FrameKind::Get: frame.member = in.text(); break;
        case FrameKind::Put:
        case FrameKind::QuietPut:
            frame.member = in.text();
            frame.values.push_back(in.value());
            break;
        case FrameKind::Call:
        case FrameKind::WriteFolders: {
            if (frame.kind == FrameKind::Call) frame.member = in.text();
            const auto count = in.raw<std::uint32_t>();
            // Each value takes at least its tag byte, so a count above the body's size cannot be
            // true and is refused before any value is decoded.
            if (count > body.size()) throw std::runtime_error("bad argument count");
            for (std::uint32_t i = 0; i < count; ++i) frame.values.push_back(in.value());
            break;
        }
        case FrameKind::Value: frame.values.push_back(in.value()); break;
        case FrameKind::Error:
            frame.errorNumber = in.raw<std::int32_t>();
            frame.errorMessage = in.text();
            break;
        case FrameKind::Progress:
            // The pages finished since the last report (a bare report stands for
            // one), then the pages begun to read.
            for (int i = 0; i < 2 && !in.atEnd(); ++i) frame.values.push_back(in.value());
            break;
        default: throw std::runtime_error("unknown frame kind");
    }
    in.finish();
    return frame;
}

}  // namespace

std::string EncodeFrame(const Frame& frame) {
    std::string body;
    body += static_cast<char>(frame.kind);
    switch (frame.kind) {
        case FrameKind::Get: PutText(body, frame.member); break;
        case FrameKind::Put:
        case FrameKind::QuietPut:
            PutText(body, frame.member);
            // A frame without a value is sent as an empty one, since DecodeBody expects exactly
            // one here.
            PutValue(body, frame.values.empty() ? AutomationValue() : frame.values.front());
            break;
        case FrameKind::Call:
        case FrameKind::WriteFolders:
            if (frame.kind == FrameKind::Call) PutText(body, frame.member);
            PutRaw<std::uint32_t>(body, static_cast<std::uint32_t>(frame.values.size()));
            for (const AutomationValue& v : frame.values) PutValue(body, v);
            break;
        case FrameKind::Value: PutValue(body, frame.values.empty() ? AutomationValue() : frame.values.front()); break;
        case FrameKind::Error:
            PutRaw<std::int32_t>(body, frame.errorNumber);
            PutText(body, frame.errorMessage);
            break;
        case FrameKind::Progress:
            // DecodeBody reads at most two counts; a third would be left over and make finish
            // throw.
            for (std::size_t i = 0; i < std::min<std::size_t>(frame.values.size(), 2); ++i)
                PutValue(body, frame.values[i]);
            break;
    }
    std::string out;
    // The length leaves out its own 4 bytes: a Get of "AB" has a body of 1 + 4 + 2 = 7, so 11
    // bytes are sent.
    PutRaw<std::uint32_t>(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

std::optional<Frame> TakeFrame(std::string& buffer) {
    if (buffer.size() < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    // Tested before waiting for the body, so an impossible length fails at once instead of asking
    // for bytes that may never come. Zero is impossible because a body has at least its kind byte.
    if (length == 0 || length > kMaxFrame) throw std::runtime_error("bad frame length");
    if (buffer.size() < sizeof length + length) return std::nullopt;
    Frame frame = DecodeBody(std::string_view(buffer).substr(sizeof length, length));
    // Erased only after decoding, as the Reader looks into this buffer. Bytes of a following frame
    // move to the front for the next call; if decoding throws, the buffer is left unchanged.
    buffer.erase(0, sizeof length + length);
    return frame;
}

Frame ValueFrame(AutomationValue value) {
    Frame frame;
    frame.kind = FrameKind::Value;
    frame.values.push_back(std::move(value));
    return frame;
}

Frame ErrorFrame(std::int32_t number, std::string message) {
    Frame frame;
    frame.kind = FrameKind::Error;
    frame.errorNumber = number;
    frame.errorMessage = std::move(message);
    return frame;
}

}  // namespace vbk::localserver
