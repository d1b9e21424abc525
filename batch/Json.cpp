#include "batch/Batch.h"

#include <cstdio>

namespace vbk::batch {

namespace {

// Length of the well-formed UTF-8 sequence at i, 0 when there is none.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // i must be inside s. ASCII also ends in 0, so JsonString calls this only for bytes from 0x80
    // up.
    const unsigned char c = at(i);
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range (RFC 3629)
    // C0 and C1 could only start overlong forms. The raised lower bounds after E0 and F0 shut out
    // overlong forms too, and the cap after F4 stops at U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    // The length test comes first to keep the reads inside the string when a sequence is cut off
    // at its end.
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

// code is at most 0x10FFFF. Each following byte carries six bits: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads one object from left to right; i_ is the next unread byte. It keeps a reference, so the
// string must outlive it, and it serves for one call of object, since i_ is not reset.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    // On false, fields may hold the pairs read so far. A key given twice keeps its last value, and
    // a comma must be followed by another pair.
    bool object(std::map<std::string, JsonField>& fields) {
        blanks();
        if (!take('{')) return false;
        blanks();
        if (take('}')) return end();
        for (;;) {
            std::string key;
            JsonField field;
            blanks();
            if (!string(key)) return false;
            blanks();
            if (!take(':')) return false;
            blanks();
            if (!value(field)) return false;
            fields[key] = std::move(field);
            blanks();
            if (take('}')) return end();
            if (!take(',')) return false;
        }
    }

private:
    // Anything but blanks after the closing brace spoils the line, so two objects on one line are
    // refused.
    bool end() {
        blanks();
        return i_ == s_.size();
    }
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool value(JsonField& field) {
        if (i_ < s_.size() && s_[i_] == '"') {
            field.kind = JsonField::Kind::String;
            return string(field.text);
        }
        // A bare word runs to ',', '}' or a space. Nested objects and arrays fail in the number
        // test, which knows no '{' or '['.
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
        field.text = s_.substr(start, i_ - start);
        if (field.text == "true" || field.text == "false" || field.text == "null") {
            field.kind = JsonField::Kind::Literal;
            return true;
        }
        // Only the characters are checked, not their order, and the text is kept without
        // conversion.
        field.kind = JsonField::Kind::Number;
        return !field.text.empty() && field.text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    }
    bool hex4(unsigned& code) {
        // Tested once for all four digits, so the loop can read without a check.
        if (i_ + 4 > s_.size()) return false;
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    // Appends to out and may leave part of a text there on false. Unescaped bytes are copied as
    // they are, with no UTF-8 check.
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ == s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xDC80 && code <= 0xDCFF) {
                        out += static_cast<char>(code - 0xDC00);  // a byte that was not UTF-8
                    } else if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return false;
                    } else {
                        AppendUtf8(out, code);
                    }
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

// Escaping line ends keeps the result on one line, which ReadOutcomes relies on when it splits at
// '\n'.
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
    return Reader(line).object(fields);
}

// A conversion outweighs a failure in either order: results 5 then 0, and 0 then 5, both leave the
// input in converted only.
EarlierOutcomes ReadOutcomes(const std::string& reportText) {
    EarlierOutcomes outcomes;
    std::size_t start = 0;
    std::map<std::string, JsonField> fields;
    while (start < reportText.size()) {
        const std::size_t stop = reportText.find('\n', start);
        if (stop == std::string::npos) break;  // the last line of a run killed while writing it
        const std::string line = reportText.substr(start, stop - start);
        start = stop + 1;
        // Also clears fields, so nothing from the line before remains.
        if (!ParseJsonObject(line, fields)) continue;
        const auto input = fields.find("input");
        const auto result = fields.find("result");
        if (input == fields.end() || result == fields.end() || input->second.kind != JsonField::Kind::String ||
            result->second.kind != JsonField::Kind::Number)
            continue;
        // Compared as text: only a plain 0 counts as converted.
        if (result->second.text == "0") {
            outcomes.converted.insert(input->second.text);
            outcomes.failed.erase(input->second.text);
        } else if (outcomes.converted.count(input->second.text) == 0) {
            outcomes.failed.insert(input->second.text);
        }
    }
    return outcomes;
}

}  // namespace vbk::batch
