/*
 * Finds and replaces single keys in INI text held in memory, and converts numbers to and from
 * their stored form. Locate does the search for both: it reports the key's line, or else the spot
 * in the section where a new line belongs, and ProfileReplace splices at those offsets while the
 * other bytes stay as they were. The views it returns point into the caller's content or line, so
 * that text must outlive them. The file functions add one full read, and for writing one full
 * replacement, per call.
 */
#include "core/Profile.h"

#include "core/Paths.h"
#include "core/Util.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vbk {

namespace {

constexpr std::string_view kBlanks = " \t";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// In "a=1\r\nb=2" the first line has text "a=1", begin 0 and end 5, the second begin 5 and end 8.
// The gap between text and end is what lets a replacement keep the line end.
struct Line {
    std::string_view text;  // without its line end
    std::size_t begin;      // offset of the line in the content
    std::size_t end;        // offset just past its line end
};

// Lines end in LF, CR LF or a lone CR.
std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    // Content that ends in a line break yields no extra empty line after it.
    while (pos < content.size()) {
        std::size_t stop = content.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            lines.push_back({content.substr(pos), pos, content.size()});
            break;
        }
        std::size_t next = stop + 1;
        if (content[stop] == '\r' && next < content.size() && content[next] == '\n') ++next;
        lines.push_back({content.substr(pos, stop - pos), pos, next});
        pos = next;
    }
    return lines;
}

// "[Name]" -> Name; nullopt-like empty view with ok=false for other lines.
bool SectionName(std::string_view line, std::string_view& name) {
    line = TrimView(line, kBlanks);
    if (line.empty() || line.front() != '[') return false;
    std::size_t close = line.find(']');
    // The view starts behind the bracket, so its length is close - 1: 2 for "[Ab]", where close is
    // 3. Without a closing bracket the rest of the line is the name, and text after a closing one
    // is ignored.
    name = TrimView(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1), kBlanks);
    return true;
}

bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    // The first equals sign splits the line, so "a = b=c" gives key "a" and value "b=c".
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimView(line.substr(0, eq), kBlanks);
    value = TrimView(line.substr(eq + 1), kBlanks);
    return true;
}

struct Found {
    bool section = false;
    std::size_t sectionEnd = 0;  // offset just past the section's last key line (or its header)
    bool key = false;
    Line keyLine{};
    std::string_view value;
};

Found Locate(std::string_view content, std::string_view section, std::string_view key) {
    Found found;
    bool inSection = false;
    for (const Line& line : SplitLines(content)) {
        std::string_view name;
        if (SectionName(line.text, name)) {
            // Inside the wanted section any header ends the search, even one repeating the same
            // name.
            if (found.section && inSection) break;  // only the first section of that name counts
            inSection = EqualNoCase(name, section);
            if (inSection) {
                found.section = true;
                found.sectionEnd = line.end;
            }
            continue;
        }
        if (!inSection) continue;
        std::string_view k, v;
        // Blank lines do not move the insertion point. In "[A]\nx=1\n\n[B]\n" it stays at 8, so a
        // new key lands right after x=1 and the empty line still separates the sections.
        if (!TrimView(line.text, kBlanks).empty()) found.sectionEnd = line.end;
        // The first of several equal keys wins; later duplicates are neither read nor replaced.
        if (KeyValue(line.text, k, v) && EqualNoCase(k, key)) {
            found.key = true;
            found.keyLine = line;
            found.value = v;
            return found;
        }
    }
    return found;
}

std::string_view LineEndOf(std::string_view content) {
    std::size_t lf = content.find('\n');
    // The first LF decides for the whole content. Content without one, empty or with lone CRs,
    // gets LF.
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') return "\r\n";
    return "\n";
}

}  // namespace

std::string ProfileLookup(std::string_view content, std::string_view section, std::string_view key,
                          std::string_view defaultText) {
    Found found = Locate(content, section, key);
    // A key that is present with nothing after its equals sign gives an empty value, not the
    // default. The length limit below applies to the default as well.
    std::string_view value = found.key ? found.value : defaultText;
    return std::string(value.substr(0, kProfileValueMax));
}

std::string ProfileReplace(std::string_view content, std::string_view section, std::string_view key,
                           std::string_view value) {
    const std::string_view eol = LineEndOf(content);
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    Found found = Locate(content, section, key);
    std::string out;
    if (found.key) {
        // Only the text up to the line end is exchanged. "eol = 0\r\n" with key EOL and value " 1"
        // becomes "EOL= 1\r\n", taking over the caller's spelling; a last line without a line end
        // stays without one.
        std::size_t textEnd = found.keyLine.begin + found.keyLine.text.size();
        out.append(content.substr(0, found.keyLine.begin)).append(keyLine).append(content.substr(textEnd));
        return out;
    }
    if (found.section) {
        std::string_view before = content.substr(0, found.sectionEnd);
        out.append(before);
        // The section may end with the file's last line, unterminated; without this the new key
        // would be glued to it.
        if (!before.empty() && before.back() != '\n' && before.back() != '\r') out.append(eol);
        out.append(keyLine).append(eol).append(content.substr(found.sectionEnd));
        return out;
    }
    out.append(content);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(eol);
    out.append("[").append(section).append("]").append(eol).append(keyLine).append(eol);
    return out;
}

std::string GetProfileText(const std::string& file, std::string_view section, std::string_view key,
                           std::string_view defaultText) {
    std::string content;
    if (!ReadWholeFile(file, content)) return std::string(defaultText.substr(0, kProfileValueMax));
    return ProfileLookup(content, section, key, defaultText);
}

bool WriteProfileText(const std::string& file, std::string_view section, std::string_view key, std::string_view value) {
    // A line break inside a value would add lines of its own to the file.
    if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    std::string content;
    // A missing file leaves content empty, from which ProfileReplace builds the section and key
    // anew.
    ReadWholeFile(file, content);
    return WriteFileAtomically(file, ProfileReplace(content, section, key, value));
}

std::string FormatProfileNumber(std::int64_t value) {
    // Where a minus would stand, other numbers get a blank: 5 becomes " 5". KeyValue trims it
    // again on reading.
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

// Converts the longest leading part that forms a number and ignores the rest: "12abc" gives 12,
// "-3.6e1x" gives -36, "abc" gives 0.
std::int64_t ParseProfileNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    auto digits = [&] {
        std::size_t n = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++n;
        return n;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the point suffice, so "5." and ".5" pass, while "-" or "." alone is
    // 0.
    if (mantissa == 0) return 0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent mark counts only with a digit behind it: for "12e" end stays at 2 and the
        // result is 12.
        if (digits() > 0) end = i;
    }
    std::string_view prefix = text.substr(start, end - start);
    // from_chars accepts a minus but rejects a plus. The prefix holds at least one digit, so
    // front() is valid.
    if (prefix.front() == '+') prefix.remove_prefix(1);
    // from_chars reads '.' whatever the process locale (the toolkit sets the user's).
    double parsed = 0;
    const auto [ptr, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), parsed);
    if (error == std::errc::result_out_of_range) return 0;  // beyond any double: not finite
    if (error != std::errc() || ptr != prefix.data() + prefix.size()) return 0;
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double value = std::nearbyint(parsed);  // ties to even
    if (!std::isfinite(value)) return 0;
    constexpr double k2to63 = 9223372036854775808.0;
    // The bound is strict because 2 to the 63rd does not fit the signed type and casting it would
    // be undefined. Its negative does fit and comes out right through the steps below.
    if (std::fabs(value) < k2to63) return static_cast<std::int64_t>(value);
    // Beyond 64 bits the number keeps its own low 64 bits (fmod is exact), so a
    // later cut to 16 or 32 bits takes the low bits of the number itself.
    constexpr double k2to64 = 18446744073709551616.0;
    std::uint64_t low = static_cast<std::uint64_t>(std::fmod(std::fabs(value), k2to64));
    // Negates in two's complement: 18446744073709555712 leaves 4096, and its negative leaves
    // -4096.
    if (value < 0) low = ~low + 1;
    return static_cast<std::int64_t>(low);
}

}  // namespace vbk
