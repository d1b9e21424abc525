// Per-user protection of stored passwords: libsodium secretbox with a random key
// kept in a 0600 file inside a 0700 folder under $XDG_DATA_HOME/verbatik.
#pragma once

#include "core/Paths.h"  // ProtectionKeyFolder

#include <string>

namespace vbk {

// Base64(nonce || ciphertext); "" for "". Throws std::runtime_error when the key cannot be had.
std::string ProtectText(const std::string& plain);

// The plain text; a value that cannot be reversed is returned unchanged
// (a password typed into the file by hand).
std::string UnprotectText(const std::string& stored);

}  // namespace vbk
