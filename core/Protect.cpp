/*
 * Encrypts passwords into base64 text and back, using libsodium's secretbox and one key file per
 * user. Both directions take their functions from Library, which opens the shared library on first
 * need, and their key from LoadKey. Encrypting may create the key; decrypting uses an existing one
 * or hands the stored text back. The function table is kept between calls, while the key is read
 * afresh and wiped after use.
 */
#include "core/Protect.h"

#include "core/Paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vbk {

namespace {

using Key = std::vector<unsigned char>;

// Opened on the first stored password: most runs have none, and a program
// linked to it would load it at every start.
constexpr const char* kSodiumLibrary = "libsodium.so.23";  // Debian 12's libsodium23

// decltype takes the signatures from sodium.h without using the functions, so the program needs no
// link to libsodium.
struct Sodium {
    decltype(&::sodium_init) init;
    decltype(&::sodium_memzero) memzero;
    decltype(&::randombytes_buf) random;
    decltype(&::crypto_secretbox_keygen) keygen;
    decltype(&::crypto_secretbox_easy) seal;
    decltype(&::crypto_secretbox_open_easy) open;
    decltype(&::sodium_base64_encoded_len) base64Length;
    decltype(&::sodium_bin2base64) toBase64;
    decltype(&::sodium_base642bin) fromBase64;
};

// The pointer type is deduced from the field, so the compiler cannot notice a name paired with the
// wrong field.
template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) throw std::runtime_error(std::string(kSodiumLibrary) + " has no " + name);
}

Sodium OpenSodium() {
    void* library = ::dlopen(kSodiumLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("libsodium cannot be opened: ") + ::dlerror());
    Sodium s{};
    Resolve(library, "sodium_init", s.init);
    Resolve(library, "sodium_memzero", s.memzero);
    Resolve(library, "randombytes_buf", s.random);
    Resolve(library, "crypto_secretbox_keygen", s.keygen);
    Resolve(library, "crypto_secretbox_easy", s.seal);
    Resolve(library, "crypto_secretbox_open_easy", s.open);
    Resolve(library, "sodium_base64_encoded_len", s.base64Length);
    Resolve(library, "sodium_bin2base64", s.toBase64);
    Resolve(library, "sodium_base642bin", s.fromBase64);
    // sodium_init answers 1 when it was already done, so only a negative value is a failure.
    if (s.init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    return s;
}

// Throws std::runtime_error when libsodium cannot be had; asked again next time.
const Sodium& Library() {
    // The lock keeps two threads from opening the library at once. If OpenSodium throws, opened
    // stays empty; once filled it is not assigned again, so the returned reference stays valid.
    static std::mutex mutex;
    static std::optional<Sodium> opened;
    std::lock_guard lock(mutex);
    if (!opened) opened = OpenSodium();
    return *opened;
}

bool ReadKey(const std::string& file, Key& key) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    key.assign(crypto_secretbox_KEYBYTES, 0);
    ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    return n == static_cast<ssize_t>(key.size());
}

// The per-user key; created on first use when create is set.
bool LoadKey(bool create, Key& key) {
    const std::string folder = ProtectionKeyFolder();
    if (folder.empty()) return false;
    const std::string file = folder + "protect.key";
    if (ReadKey(file, key)) return true;
    if (!create) return false;
    if (!CreateFolderPath(folder)) return false;
    ::chmod(folder.c_str(), 0700);
    Key fresh(crypto_secretbox_KEYBYTES, 0);
    Library().keygen(fresh.data());
    // The key file appears whole or not at all: a second process starting at the
    // same moment either wins with its own key or reads ours, never a partial one.
    bool created = false;
    // Caught here so that the fresh key is wiped after a failed write too.
    try {
        created = CreateFileComplete(file, std::string(fresh.begin(), fresh.end()), 0600);
    } catch (const std::system_error&) {
        Library().memzero(fresh.data(), fresh.size());
        return false;
    }
    if (created) key = fresh;
    Library().memzero(fresh.data(), fresh.size());
    // When created is false, the file already existed and its key is the one to use. A file too
    // short for a key is not replaced, so this read fails again.
    return created || ReadKey(file, key);
}

}  // namespace

std::string ProtectText(const std::string& plain) {
    if (plain.empty()) return {};
    const Sodium& sodium = Library();
    Key key;
    if (!LoadKey(true, key)) throw std::runtime_error("the password protection key cannot be created");
    // Nonce (24 bytes), authentication tag (16), then the encrypted text: "secret" makes 46 bytes,
    // or 64 base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    // A nonce must not serve twice under one key; equal passwords therefore give different stored
    // texts.
    sodium.random(nonce, crypto_secretbox_NONCEBYTES);
    sodium.seal(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                plain.size(), nonce, key.data());
    sodium.memzero(key.data(), key.size());
    std::string text(sodium.base64Length(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium.toBase64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string UnprotectText(const std::string& stored) {
    if (stored.empty()) return {};
    const Sodium& sodium = Library();
    std::vector<unsigned char> box(stored.size());
    std::size_t length = 0;
    // Without an end pointer, a character outside base64 fails the call. Fewer than 40 decoded
    // bytes cannot hold nonce and tag, and would make the subtractions below wrap around.
    if (sodium.fromBase64(box.data(), box.size(), stored.data(), stored.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return stored;
    Key key;
    if (!LoadKey(false, key)) return stored;
    const std::size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
    // The tag must match, so a hand-typed password that happens to be valid base64 fails here and
    // comes back unchanged.
    const bool opened =
        sodium.open(reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
                    cipherLength, box.data(), key.data()) == 0;
    sodium.memzero(key.data(), key.size());
    return opened ? plain : stored;
}

}  // namespace vbk
