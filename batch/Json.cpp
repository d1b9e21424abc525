/*
 * Writes byte strings as JSON and reads JSON lines back, so that bytes which are not UTF-8 survive
 * the round trip. JsonString turns a stray byte into a lone low surrogate escape; ParseJsonObject
 * shields those escapes, lets nlohmann parse the line, then unshields the keys and string values.
 * ReadOutcomes runs that parser down a whole report and gathers what earlier runs converted or
 * failed. Both directions share the escape form, so a change on one side needs the same change on
 * the other.
 */
#include "batch/Batch.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace vbk::batch {

namespace {

// Length of the well-formed UTF-8 sequence at i, 0 when there is none.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range (RFC 3629)
    // C0 and C1 could begin nothing but overlong forms and 80 to BF are continuation bytes, so
    // they end in the return of 0. The narrowed second byte shuts out overlong forms after E0 and
    // F0, and code points above U+10FFFF after F4.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c == 0xED)
        n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF)
        n = 3;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;
    else
        return 0;
    // The size is tested first, so a sequence cut off by the end of the string is refused without
    // reading past it.
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

// nlohmann's reader refuses a lone low surrogate, which is how JsonString writes
// a byte that is not UTF-8. Before it reads, each such escape becomes a NUL and
// the byte as U+0080..U+00FF; after, that pair becomes the byte again. File
// names and messages hold no NUL, so no other text reads back changed.
std::string ShieldByteEscapes(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    bool inString = false, afterHigh = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!inString || c != '\\') {
            if (c == '"') inString = !inString;
            afterHigh = false;
            out += c;
            continue;
        }
        const std::size_t length = i + 1 < line.size() && line[i + 1] == 'u' ? 6 : 2;
        const std::string escape = line.substr(i, length);
        // The whole escape is stepped over, so an escaped quote does not flip inString and the
        // second backslash of a pair does not begin another escape.
        i += escape.size() - 1;
        unsigned code = 0;
        // sscanf alone would accept a sign, blanks or fewer digits, so the four characters must
        // also all be hex digits.
        const bool unicode = length == 6 && escape.size() == 6 && std::sscanf(escape.c_str() + 2, "%4x", &code) == 1 &&
                             escape.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
        if (unicode && code >= 0xDC80 && code <= 0xDCFF && !afterHigh) {
            char shielded[16];
            std::snprintf(shielded, sizeof shielded, "\\u0000\\u00%02x", code - 0xDC00);
            out += shielded;
        } else {
            out += escape;
        }
        afterHigh = unicode && code >= 0xD800 && code <= 0xDBFF;
    }
    return out;
}

std::string UnshieldBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (text[i] == '\0' && i + 2 < text.size() && (at(i + 1) == 0xC2 || at(i + 1) == 0xC3) && at(i + 2) >= 0x80 &&
            at(i + 2) <= 0xBF) {
            // C2 supplies the top bits 80 and C3 supplies C0, so C3 A9 gives C0 | 29 = E9.
            out += static_cast<char>(((at(i + 1) & 0x03) << 6) | (at(i + 2) & 0x3F));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string JsonString(const std::string& bytes) {
    std::string out = "\"";
    char escape[8];
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const std::size_t n = Utf8Length(bytes, i);
            if (n == 0) {
                std::snprintf(escape, sizeof escape, "\\udc%02x", c);
                out += escape;
                ++i;
            } else {
                out.append(bytes, i, n);
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

bool ParseJsonObject(const std::string& line, std::map<std::string, JsonField>& fields) {
    fields.clear();
    // With exceptions turned off, a broken line comes back as a discarded value, and the caller
    // gets false with fields empty.
    const nlohmann::json object = nlohmann::json::parse(ShieldByteEscapes(line), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return false;
    for (const auto& [key, value] : object.items()) {
        JsonField& field = fields[UnshieldBytes(key)];
        if (value.is_string()) {
            field.kind = JsonField::Kind::String;
            field.text = UnshieldBytes(value.get<std::string>());
        } else if (value.is_number()) {
            field.kind = JsonField::Kind::Number;
            // An integer zero is dumped as "0", the text ReadOutcomes compares a result with.
            field.text = value.dump();
        } else if (value.is_structured()) {
            field.kind = JsonField::Kind::Structure;
            field.text = value.dump();
        } else {
            field.kind = JsonField::Kind::Literal;
            field.text = value.dump();
        }
    }
    return true;
}

EarlierOutcomes ReadOutcomes(const std::string& reportText) {
    EarlierOutcomes outcomes;
    std::size_t start = 0;
    std::map<std::string, JsonField> fields;
    std::string runKey;
    const auto text = [&](const char* key) {
        const auto found = fields.find(key);
        return found != fields.end() && found->second.kind == JsonField::Kind::String ? found->second.text : "";
    };
    while (start < reportText.size()) {
        const std::size_t stop = reportText.find('\n', start);
        if (stop == std::string::npos) break;  // the last line of a run killed while writing it
        const std::string line = reportText.substr(start, stop - start);
        start = stop + 1;
        if (!ParseJsonObject(line, fields)) continue;
        if (fields.count("run") != 0) {
            // Entries below this line that carry no options key of their own take this one.
            runKey = text("options_key");
            if (fields.count("options") != 0) outcomes.optionsOf[runKey] = fields["options"].text;
            continue;
        }
        const auto input = fields.find("input");
        const auto result = fields.find("result");
        if (input == fields.end() || result == fields.end() || input->second.kind != JsonField::Kind::String ||
            result->second.kind != JsonField::Kind::Number)
            continue;
        const std::string& path = input->second.text;
        // One success outweighs failures before and after it: it clears an earlier failure, and a
        // later one is not entered.
        if (result->second.text == "0") {
            outcomes.converted.insert(path);
            outcomes.failed.erase(path);
            outcomes.convertedWith[path] = fields.count("options") != 0 ? text("options") : runKey;
        } else if (outcomes.converted.count(path) == 0) {
            outcomes.failed.insert(path);
        }
    }
    return outcomes;
}

}  // namespace vbk::batch
