// The messages between a local-server proxy and its host, over one stream socket.
//
// Every message is a frame: a 32-bit length (host byte order; both ends are on
// one machine) followed by that many bytes. The first byte says what it is:
//   requests (proxy -> host):  'G' member | 'P' member value | 'Q' member value
//                              | 'C' member count values... | 'W' count folders...
//   answers  (host -> proxy):  'V' value | 'E' number message
//                              | 'H' [pages finished [pages begun to read]] (work goes on)
// A get, call or put ('P') is answered by 'V' or 'E', after any number of 'H'. A
// quiet put ('Q') has no answer of its own: when it fails, the host skips the quiet
// puts that follow and answers the next other request with the put's 'E' instead
// of performing it.
// The host sends one 'V' when its component is ready (empty, or the text of the
// puts it accepts whatever their value, VBK_ACCEPTED_PUTS_SYMBOL), or 'E' when it
// could not be created. 'W' names, once and before documents flow, the folders (or
// single files) the host may write to; it has no answer of its own and fails
// as a quiet put does. The host confines itself then, or before the first other
// request when none came: from there on it writes nowhere else.
// A value is a tag byte (0 empty, 1 number, 2 text) and its data.
#pragma once

#include "core/Automation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vbk::localserver {

enum class FrameKind : char {
    Get = 'G',
    Put = 'P',
    QuietPut = 'Q',
    Call = 'C',
    Value = 'V',
    Error = 'E',
    Progress = 'H',
    WriteFolders = 'W',
};

// No legitimate message comes near this; a larger length means a broken peer.
constexpr std::uint32_t kMaxFrame = 64u << 20;

struct Frame {
    FrameKind kind = FrameKind::Value;
    std::string member;                   // Get, Put, Call
    std::vector<AutomationValue> values;  // Put: one; Call: the arguments; Value: one; WriteFolders: texts
    std::int32_t errorNumber = 0;         // Error
    std::string errorMessage;             // Error
};

// The frame with its length prefix, ready to send.
std::string EncodeFrame(const Frame& frame);

// Takes one whole frame off the front of buffer. nullopt when more bytes are
// needed; throws std::runtime_error when the bytes cannot be a frame.
std::optional<Frame> TakeFrame(std::string& buffer);

Frame ValueFrame(AutomationValue value);
Frame ErrorFrame(std::int32_t number, std::string message);

}  // namespace vbk::localserver
