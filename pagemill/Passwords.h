// The forms of a password worth trying when the text as typed does not open a
// document. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pagemill {

// Passwords arrive as UTF-8. AES-256 documents (revisions 5 and 6) take that
// text; the older kinds (RC4, AES-128) take one byte per character. The other
// forms of owner and user worth trying after the text itself is refused, best
// first: PDFDocEncoding, then Latin-1; none when the text is plain ASCII, no
// UTF-8, or has characters that neither encoding holds.
struct PasswordPair {
    std::string owner, user;
    bool operator==(const PasswordPair&) const = default;
};
std::vector<PasswordPair> SingleByteForms(const std::string& owner, const std::string& user);

// AES-256 hashes a password after SASLprep (RFC 4013): "S\u00AASL\u00ADprep" is stored as
// "SaSLprep". The text's prepared form; nothing when SASLprep refuses it.
std::optional<std::string> SaslPrepared(const std::string& text);

// Every form of owner and user to try after the text as typed, best first: the
// SASLprep form, then the single-byte forms.
std::vector<PasswordPair> PasswordForms(const std::string& owner, const std::string& user);

}  // namespace pagemill
