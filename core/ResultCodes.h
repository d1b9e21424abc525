// What a conversion of one document ends with. CONVERT answers these numbers,
// the host carries them, and the error records and exit codes are decided by
// them, so the numbers never change.
//
// One table, below: each code's reason token (reports) and the window's
// message; each finer reason a report can give, with the code it refines.
// Both are switches without `default:`, so a new code or reason does not
// build until it has its row.
#pragma once

#include <cstdint>
#include <string>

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

// Why a document failed, as finely as the run can tell; a report's "reason".
enum class Reason {
    None,  // converted
    Missing,
    Unreadable,
    NotPdf,
    Damaged,
    Encrypted,      // needs a password and none was given
    WrongPassword,  // the passwords given do not open it
    Timeout,        // the host's time limit for the document ran out
    Memory,         // the host's memory limit
    Crash,          // the host died
    Output,         // the text file cannot be created or written
    InvalidFormat,
    Download,
    Unknown,
};

struct ResultRow {
    Reason reason;        // what the code says when nothing finer is known
    const char* message;  // the window's error text
};

constexpr const char* kUnknownMessage = "Conversion not completed.  An unknown has error occurred.";

constexpr ResultRow Describe(ConvertResult result) {
    switch (result) {
        case ConvertResult::Written: return {Reason::None, ""};
        case ConvertResult::InvalidFormat:
            return {Reason::InvalidFormat, "Conversion not completed.  An invalid OUTPUT format was selected."};
        case ConvertResult::CannotOpen:
            return {Reason::Damaged, "Conversion not completed.  An error occurred opening the PDF document."};
        case ConvertResult::CannotCreateOutput:
            return {Reason::Output, "Conversion not completed.  An error occurred opening the output file."};
        case ConvertResult::PasswordRequired:
            return {Reason::Encrypted, "Conversion not completed.  Password(s) required to open the PDF document."};
        case ConvertResult::UnknownError: return {Reason::Unknown, kUnknownMessage};
        case ConvertResult::DownloadFailed:
            return {Reason::Download, "Conversion not completed.  Unable to download PDF file."};
        case ConvertResult::NotPdf:
            return {Reason::NotPdf, "Conversion not completed.  File does not appear to be a valid PDF File."};
    }
    return {Reason::Unknown, kUnknownMessage};  // a number no row has: from a component of its own
}

constexpr ResultRow Describe(std::int32_t result) {
    return Describe(static_cast<ConvertResult>(result));
}

// The token a report writes; the code a finer reason refines.
struct ReasonRow {
    const char* token;
    ConvertResult code;
};

constexpr ReasonRow Describe(Reason reason) {
    switch (reason) {
        case Reason::None: return {"", ConvertResult::Written};
        case Reason::Missing: return {"missing", ConvertResult::CannotOpen};
        case Reason::Unreadable: return {"unreadable", ConvertResult::CannotOpen};
        case Reason::NotPdf: return {"not-pdf", ConvertResult::NotPdf};
        case Reason::Damaged: return {"damaged", ConvertResult::CannotOpen};
        case Reason::Encrypted: return {"encrypted", ConvertResult::PasswordRequired};
        case Reason::WrongPassword: return {"wrong-password", ConvertResult::CannotOpen};
        case Reason::Timeout: return {"timeout", ConvertResult::UnknownError};
        case Reason::Memory: return {"memory", ConvertResult::UnknownError};
        case Reason::Crash: return {"crash", ConvertResult::UnknownError};
        case Reason::Output: return {"output", ConvertResult::CannotCreateOutput};
        case Reason::InvalidFormat: return {"invalid-format", ConvertResult::InvalidFormat};
        case Reason::Download: return {"download", ConvertResult::DownloadFailed};
        case Reason::Unknown: return {"unknown", ConvertResult::UnknownError};
    }
    return {"unknown", ConvertResult::UnknownError};
}

// Every reason, for tables that count them.
constexpr Reason kReasons[] = {Reason::Missing,   Reason::Unreadable,    Reason::NotPdf,        Reason::Damaged,
                               Reason::Encrypted, Reason::WrongPassword, Reason::Timeout,       Reason::Memory,
                               Reason::Crash,     Reason::Output,        Reason::InvalidFormat, Reason::Download,
                               Reason::Unknown};

// A finer reason (a component's or a host's word for it) replaces the code's
// own only where it refines that code.
constexpr Reason Refine(std::int32_t result, Reason finer) {
    const Reason own = Describe(result).reason;
    if (finer == Reason::None || own == Reason::None) return own;
    return Describe(finer).code == static_cast<ConvertResult>(result) ? finer : own;
}

// The reason a token names; Reason::None for "" or a token no row has.
inline Reason ReasonFromToken(const std::string& token) {
    for (Reason r : kReasons)
        if (token == Describe(r).token) return r;
    return Reason::None;
}

// The text the windowed program records for a failed document's result code.
inline std::string ResultMessage(std::int32_t result) {
    return Describe(result).message;
}

}  // namespace vbk
