#include "pagemill/Passwords.h"

#include <dlfcn.h>
#include <stringprep.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace pagemill {
namespace {

// One code point of UTF-8 at text[i], advancing i; -1 when the bytes are no UTF-8.
long NextCodePoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) return -1;
    long cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + static_cast<size_t>(k)) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
    }
    static constexpr long kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += static_cast<size_t>(length);
    return cp;
}

// PDFDocEncoding where it differs from Latin-1: the accents at 0x18..0x1F and
// the punctuation, ligatures and letters at 0x80..0xA0. 0x7F, 0x9F and 0xAD are unused.
struct DocCharacter {
    long codePoint;
    unsigned char byte;
};
constexpr DocCharacter kPdfDocSpecials[] = {
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D}, {0x02DA, 0x1E},
    {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83}, {0x2014, 0x84}, {0x2013, 0x85},
    {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C},
    {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F}, {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93},
    {0xFB02, 0x94}, {0x0141, 0x95}, {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A},
    {0x0142, 0x9B}, {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
};

int PdfDocByte(long cp) {
    if (cp < 0x80 || (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD)) return static_cast<int>(cp);
    for (const DocCharacter& c : kPdfDocSpecials)
        if (c.codePoint == cp) return c.byte;
    return -1;
}

int Latin1Byte(long cp) {
    return cp <= 0xFF ? static_cast<int>(cp) : -1;
}

// text re-encoded one byte per character; nothing when a character has no byte.
std::optional<std::string> SingleByteForm(const std::string& text, int (*toByte)(long)) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const long cp = NextCodePoint(text, i);
        const int b = cp < 0 ? -1 : toByte(cp);
        if (b < 0) return std::nullopt;
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace

std::vector<PasswordPair> SingleByteForms(const std::string& owner, const std::string& user) {
    std::vector<PasswordPair> forms;
    for (int (*toByte)(long) : {PdfDocByte, Latin1Byte}) {
        const std::optional<std::string> o = SingleByteForm(owner, toByte), u = SingleByteForm(user, toByte);
        // Both passwords of a document belong to one revision, so they change together.
        if (!o && !u) continue;
        PasswordPair form{o.value_or(owner), u.value_or(user)};
        if ((form.owner != owner || form.user != user) && std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    }
    return forms;
}

namespace {

// libidn is opened on the first locked document: most hosts never meet one, and
// each would load it at its start. Debian 12's libidn12.
constexpr const char* kIdnLibrary = "libidn.so.12";

using StringprepProfile = decltype(&::stringprep_profile);

StringprepProfile OpenStringprep() {
    void* library = ::dlopen(kIdnLibrary, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<StringprepProfile>(::dlsym(library, "stringprep_profile")) : nullptr;
}

}  // namespace

std::optional<std::string> SaslPrepared(const std::string& text) {
    static const StringprepProfile prepare = OpenStringprep();
    char* prepared = nullptr;
    // Flags 0: a password is a query string, so unassigned code points pass.
    if (prepare == nullptr ||
        prepare(text.c_str(), &prepared, "SASLprep", Stringprep_profile_flags(0)) != STRINGPREP_OK)
        return std::nullopt;
    std::string out(prepared);
    std::free(prepared);
    return out;
}

std::vector<PasswordPair> PasswordForms(const std::string& owner, const std::string& user) {
    std::vector<PasswordPair> forms;
    const std::optional<std::string> o = SaslPrepared(owner), u = SaslPrepared(user);
    const PasswordPair prepared{o.value_or(owner), u.value_or(user)};
    if (prepared.owner != owner || prepared.user != user) forms.push_back(prepared);
    for (PasswordPair& form : SingleByteForms(owner, user))
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
    return forms;
}

}  // namespace pagemill
