/*
 * Tells web addresses from other job entries, derives output file names from them, judges typed
 * addresses and creates the temporary file a download is written to. A name is made in steps: the
 * text behind the last slash is cut out, percent-decoded, and then has its extensions replaced.
 * Decoding falls back to the raw spelling when the result could not be one plain file name. A new
 * temporary file goes straight to HoldTemporaryFile, which owns its descriptor from then on.
 */
#include "jobs/WebDocuments.h"

#include "core/Paths.h"
#include "jobs/TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

namespace vbk {
namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    // std::equal gets no end for text, so a shorter text must be turned away here or it would be
    // read past its end.
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i++]);
        if (c < 0x80) continue;
        // The index already stands behind the lead byte: E2 82 AC gives extra 2, so both following
        // bytes must exist and have the form 10xxxxxx. Lead bytes 80 to C1 and F5 upwards get 0
        // and are refused.
        const int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        if (extra == 0 || i + extra > text.size()) return false;
        const auto second = static_cast<unsigned char>(text[i]);
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second >= 0x90))
            return false;
        for (int k = 0; k < extra; ++k) {
            if ((static_cast<unsigned char>(text[i++]) & 0xC0) != 0x80) return false;
        }
    }
    return true;
}

// "%20" and the like decoded, when what comes out is a UTF-8 name that stays
// one file in the folder; otherwise the name as the address spells it.
std::string PercentDecodedName(const std::string& name) {
    std::string decoded;
    decoded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An escape needs two hex digits behind the "%"; "100%" and "%zz" are copied as they
        // stand. "a%20b" becomes "a b", while "a%2Fb" would gain a slash and so is returned
        // undecoded.
        const int high = name[i] == '%' && i + 2 < name.size() ? HexValue(name[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(name[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    const bool fileName = decoded.find('/') == std::string::npos && decoded.find('\0') == std::string::npos &&
                          decoded != "." && decoded != ".." && IsUtf8(decoded);
    return fileName ? decoded : name;
}

}  // namespace

std::string TemporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return WithTrailingSeparator(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

bool IsWebDocument(const std::string& entry) {
    return StartsWithIgnoringCase(entry, "http://") || StartsWithIgnoringCase(entry, "https://");
}

std::string GetFilenameFromURL(const std::string& address) {
    const auto slash = address.rfind('/');
    return slash == std::string::npos ? address : address.substr(slash + 1);
}

std::string WebOutputName(const std::string& address) {
    std::string name = PercentDecodedName(GetFilenameFromURL(address));
    // A dot name produced by decoding has been turned down already, but one spelled out in the
    // address comes through and is caught here.
    if (name == "." || name == "..") return {};
    // Both extensions have four characters, so a replacement keeps the length and the scan goes on
    // right behind it: "a.PDF.pdf" becomes "a.txt.txt".
    for (std::size_t at = 0; at + 4 <= name.size();) {
        if (StartsWithIgnoringCase(name.substr(at, 4), ".pdf")) {
            name.replace(at, 4, ".txt");
            at += 4;
        } else {
            ++at;
        }
    }
    return name;
}

std::string GetTempFileSpec(const std::string& prefix) {
    const std::string stem = TemporaryFolder() + prefix.substr(0, 3);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        std::string path = stem + digits + ".tmp";
        // O_EXCL: a new file only, never an existing one or a planted link.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            HoldTemporaryFile(path, fd);
            return path;
        }
        // Only a name already taken is worth another draw; a missing folder or denied access would
        // fail again and is thrown at once.
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free temporary file name in " + stem);
}

WebAddressCheck CheckWebAddress(const std::string& typed) {
    WebAddressCheck check;
    const auto first = typed.find_first_not_of(' ');
    if (first != std::string::npos) check.address = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    const std::string& address = check.address;
    // "https:/" is as short of its scheme as "http:/" is of its own.
    const bool partScheme = address.size() < 8 && StartsWithIgnoringCase("https://", address);
    if (address.empty())
        check.refusal = text::kEnterUrl;
    else if (address.size() <= 6 || partScheme)
        check.refusal = text::kUrlTooShort;
    else if (!IsWebDocument(address))
        check.refusal = text::kUrlWrongScheme;
    return check;
}

}  // namespace vbk
