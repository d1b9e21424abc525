// What a conversion of one document ends with. CONVERT answers these numbers,
// the host carries them, and the error records and exit codes are decided by
// them, so the numbers never change.
#pragma once

#include <cstdint>

namespace vbk {

enum class ConvertResult : std::int32_t {
    Written = 0,
    InvalidFormat = -1,  // line-end style or encoding outside 0..2
    CannotOpen = -2,     // missing, unreadable, damaged, or wrong passwords
    CannotCreateOutput = -3,
    PasswordRequired = -4,  // encrypted, and no password was given
    UnknownError = -5,      // also: no answer, or the host was lost
    DownloadFailed = -998,  // the run's own: a web document that never arrived
    NotPdf = -999,          // the file does not start like a PDF
};

// The number as it travels and is recorded.
constexpr std::int32_t Code(ConvertResult result) {
    return static_cast<std::int32_t>(result);
}

}  // namespace vbk
