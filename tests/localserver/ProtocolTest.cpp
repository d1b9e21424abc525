#include "core/LocalServerProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vbk;
using namespace vbk::localserver;

namespace {

// Leaves errorNumber and errorMessage at their defaults.
Frame Request(FrameKind kind, std::string member, std::vector<AutomationValue> values = {}) {
    Frame f;
    f.kind = kind;
    f.member = std::move(member);
    f.values = std::move(values);
    return f;
}

// Compares field by field, so a failure names the field that was lost on the way.
void ExpectSame(const Frame& a, const Frame& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.member, b.member);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.errorNumber, b.errorNumber);
    EXPECT_EQ(a.errorMessage, b.errorMessage);
}

}  // namespace

TEST(LocalServerProtocol, FramesSurviveTheRoundTrip) {
    const std::string binary("a\0b\xff\n", 5);
    const std::vector<Frame> frames{
        Request(FrameKind::Get, "NUMPAGES"),
        Request(FrameKind::Put, "PDFFILENAME", {AutomationValue("/tmp/dir with blanks/ä.pdf")}),
        Request(FrameKind::Put, "OWNERPASSWORD", {AutomationValue(binary)}),
        Request(FrameKind::Put, "EOL", {AutomationValue(2)}),
        Request(FrameKind::Put, "MAXLINELENGTH", {AutomationValue(-0.5)}),
        Request(FrameKind::Put, "X", {AutomationValue()}),
        Request(FrameKind::QuietPut, "EOL", {AutomationValue(1)}),
        Request(FrameKind::Call, "CONVERT"),
        Request(FrameKind::Call, "M", {AutomationValue(1), AutomationValue("two"), AutomationValue()}),
        ValueFrame(-999),
        ValueFrame(""),
        ValueFrame({}),
        ErrorFrame(13, "Type mismatch"),
        Request(FrameKind::Progress, ""),
        Request(FrameKind::Progress, "", {AutomationValue(37)}),                     // pages since the last report
        Request(FrameKind::Progress, "", {AutomationValue(0), AutomationValue(2)}),  // and pages begun to read
        Request(FrameKind::WriteFolders, ""),                                        // nowhere but the temporary folder
        Request(FrameKind::WriteFolders, "", {AutomationValue("/srv/texts"), AutomationValue("/dev/null")}),
    };
    for (const Frame& frame : frames) {
        std::string buffer = EncodeFrame(frame);
        std::optional<Frame> back = TakeFrame(buffer);
        ASSERT_TRUE(back.has_value());
        ExpectSame(*back, frame);
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(LocalServerProtocol, TakesFramesOneAtATimeAndWaitsForTheRest) {
    const std::string first = EncodeFrame(Request(FrameKind::Progress, ""));
    const std::string second = EncodeFrame(ValueFrame("done"));
    const std::string stream = first + second;
    // Every cut of the stream yields the first frame only once its last byte is there.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        std::string buffer = stream.substr(0, cut);
        std::optional<Frame> frame = TakeFrame(buffer);
        EXPECT_EQ(frame.has_value(), cut >= first.size()) << "cut " << cut;
        // Only the uncut stream goes on: the first call has removed its own bytes, so the second
        // frame now stands at the front.
        if (cut < stream.size()) continue;
        frame = TakeFrame(buffer);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->values.front(), AutomationValue("done"));
        EXPECT_FALSE(TakeFrame(buffer).has_value());
    }
}

TEST(LocalServerProtocol, RejectsBytesThatCannotBeAFrame) {
    // The length counts the body without its own four bytes and is in the machine's byte order.
    // Passing it apart from the body lets a case state a false one.
    auto withLength = [](std::uint32_t length, const std::string& body) {
        std::string out(sizeof length, '\0');
        std::memcpy(out.data(), &length, sizeof length);
        return out + body;
    };
    std::string text = EncodeFrame(ValueFrame("abc"));
    const std::vector<std::string> broken{
        withLength(0, ""),                                                                  // empty frame
        withLength(kMaxFrame + 1, "V"),                                                     // absurd length
        withLength(1, "Z"),                                                                 // unknown kind
        withLength(2, std::string("V\x07", 2)),                                             // unknown value tag
        withLength(3, std::string("V\x01\x00", 3)),                                         // number cut short
        withLength(static_cast<std::uint32_t>(text.size() - 4 + 1), text.substr(4) + "x"),  // trailing byte
        withLength(6, std::string("G\xff\xff\x00\x00x", 6)),  // member longer than the frame
    };
    // Each body is as long as stated except for the oversized length, which must be refused at
    // once rather than waited for. The loop copies each string because TakeFrame modifies its
    // buffer.
    for (std::string buffer : broken) EXPECT_THROW(TakeFrame(buffer), std::runtime_error);
}
