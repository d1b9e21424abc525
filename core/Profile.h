// Profile (INI) files with the semantics of the Windows profile functions:
// the value is the text behind the first '=', blanks trimmed, at most 511
// characters; section and key names match ignoring case; CR LF and LF both read;
// a write replaces the value in place and keeps every other line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vbk {

constexpr std::size_t kProfileValueMax = 511;

// The value, or defaultText when the file, section or key is missing.
std::string GetProfileText(const std::string& file, std::string_view section, std::string_view key,
                           std::string_view defaultText);

// Creates file, section and key as needed. Atomic: a temporary file beside the
// target is renamed into place. Returns false when the file could not be written.
bool WriteProfileText(const std::string& file, std::string_view section, std::string_view key, std::string_view value);

// The in-memory form of the two operations above, for callers that hold the text.
std::string ProfileLookup(std::string_view content, std::string_view section, std::string_view key,
                          std::string_view defaultText);
std::string ProfileReplace(std::string_view content, std::string_view section, std::string_view key,
                           std::string_view value);

// " 0", " 473", "-5": one blank before a value that is not negative.
std::string FormatProfileNumber(std::int64_t value);

// Longest decimal prefix (sign, digits, fraction, exponent) after leading blanks,
// read the same in every locale, rounded half to even; 0 when the text does not
// begin with a number or the number is not finite. Beyond the 64-bit range the
// number keeps its own low 64 bits, so CutTo16 and CutTo32 take its low bits.
std::int64_t ParseProfileNumber(std::string_view text);

// Low 16 or 32 bits, as the field's signed type.
inline std::int16_t CutTo16(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
inline std::int32_t CutTo32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace vbk
