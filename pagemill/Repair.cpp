#include "pagemill/Repair.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace pagemill {
namespace {

using Text = std::string_view;

// An object's dictionary lies within this much before a name in it.
constexpr std::size_t kDictionaryReach = 16 << 10;

bool IsWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
    return IsWhite(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct ObjectHeader {
    std::size_t offset;  // of its number
    long long number, generation;
};

// The digits that end just before end (after skipping white space back), and where they start.
std::optional<std::pair<std::size_t, long long>> NumberBefore(Text text, std::size_t end) {
    while (end > 0 && IsWhite(text[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && IsDigit(text[begin - 1]) && end - begin < 10) --begin;
    if (begin == end || (begin > 0 && !IsDelimiter(text[begin - 1]))) return std::nullopt;
    return std::pair{begin, std::stoll(std::string(text.substr(begin, end - begin)))};
}

// The "N G obj" line of the object that holds position at: the nearest one
// before it, with no "endobj" in between.
std::optional<ObjectHeader> ObjectHolding(Text text, std::size_t at) {
    const std::size_t floor = at > kDictionaryReach ? at - kDictionaryReach : 0;
    for (std::size_t end = at; end > floor;) {
        const std::size_t obj = text.rfind("obj", end - 1);
        if (obj == Text::npos || obj < floor) return std::nullopt;
        end = obj;
        if (obj >= 3 && text.substr(obj - 3, 3) == "end") return std::nullopt;
        if (obj + 3 < text.size() && !IsDelimiter(text[obj + 3])) continue;
        const auto generation = NumberBefore(text, obj);
        if (!generation) continue;
        const auto number = NumberBefore(text, generation->first);
        if (number) return ObjectHeader{number->first, number->second, generation->second};
    }
    return std::nullopt;
}

// Where the last "/Type /<type>" of the file starts its name.
std::optional<std::size_t> LastTypeName(Text text, Text type) {
    const std::string name = "/" + std::string(type);
    for (std::size_t end = text.size(); end > 0;) {
        const std::size_t at = text.rfind(name, end - 1);
        if (at == Text::npos) return std::nullopt;
        end = at;
        const std::size_t after = at + name.size();
        if (after < text.size() && !IsDelimiter(text[after])) continue;
        std::size_t before = at;
        while (before > 0 && IsWhite(text[before - 1])) --before;
        if (before >= 5 && text.substr(before - 5, 5) == "/Type") return at;
    }
    return std::nullopt;
}

struct RootEntry {
    std::size_t at;         // where "/Root" is
    std::string reference;  // "N G R"
};

// "N G R" after the last "/Root" of the file.
std::optional<RootEntry> LastRootEntry(Text text) {
    for (std::size_t end = text.size(); end > 0;) {
        const std::size_t at = text.rfind("/Root", end - 1);
        if (at == Text::npos) return std::nullopt;
        end = at;
        std::size_t p = at + 5;
        std::string numbers;
        int fields = 0;
        for (; fields < 2; ++fields) {
            while (p < text.size() && IsWhite(text[p])) ++p;
            const std::size_t begin = p;
            while (p < text.size() && IsDigit(text[p]) && p - begin < 10) ++p;
            if (p == begin) break;
            numbers += std::string(text.substr(begin, p - begin)) + " ";
        }
        while (p < text.size() && IsWhite(text[p])) ++p;
        if (fields == 2 && p < text.size() && text[p] == 'R') return RootEntry{at, numbers + "R"};
    }
    return std::nullopt;
}

// Whether at lies in a dictionary after a "trailer" keyword, which poppler's
// own rebuild has read already.
bool InTrailer(Text text, std::size_t at) {
    const std::size_t keyword = text.rfind("trailer", at);
    if (keyword == Text::npos || at - keyword > kDictionaryReach) return false;
    if (keyword > 0 && !IsWhite(text[keyword - 1])) return false;
    return text.substr(keyword, at - keyword).find("obj") == Text::npos;
}

std::optional<std::string> CatalogReference(Text text) {
    const auto catalog = LastTypeName(text, "Catalog");
    const auto header = catalog ? ObjectHolding(text, *catalog) : std::nullopt;
    if (!header) return std::nullopt;
    return std::to_string(header->number) + " " + std::to_string(header->generation) + " R";
}

// The root that poppler's rebuild did not see: named outside a trailer (by a
// cross-reference stream, or a trailer that lost its keyword), or else the
// catalog when that is not the trailer's root.
std::optional<std::string> RootReference(Text text) {
    const auto named = LastRootEntry(text);
    if (named && !InTrailer(text, named->at)) return named->reference;
    const auto catalog = CatalogReference(text);
    if (catalog && (!named || *catalog != named->reference)) return catalog;
    return std::nullopt;
}

// What is appended to the file for repair; nothing when it does not apply.
std::optional<std::string> EndFor(Text text, Repair repair) {
    switch (repair) {
        case Repair::Rebuild: return "\nstartxref\n0\n%%EOF\n";
        case Repair::LastXrefStream: {
            const auto name = LastTypeName(text, "XRef");
            const auto header = name ? ObjectHolding(text, *name) : std::nullopt;
            if (!header || header->offset == 0) return std::nullopt;
            return "\nstartxref\n" + std::to_string(header->offset) + "\n%%EOF\n";
        }
        case Repair::TrailerForRoot: {
            const auto root = RootReference(text);
            if (!root) return std::nullopt;
            return "\ntrailer\n<< /Root " + *root + " >>\nstartxref\n0\n%%EOF\n";
        }
    }
    return std::nullopt;
}

}  // namespace

Bytes RepairedCopy(const Bytes& bytes, Repair repair) {
    if (!bytes) return nullptr;
    const std::optional<std::string> end = EndFor(Text(bytes->data(), bytes->size()), repair);
    if (!end) return nullptr;
    try {
        auto copy = std::make_shared<std::vector<char>>();
        copy->reserve(bytes->size() + end->size());
        copy->insert(copy->end(), bytes->begin(), bytes->end());
        copy->insert(copy->end(), end->begin(), end->end());
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace pagemill
