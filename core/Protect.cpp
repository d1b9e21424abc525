#include "core/Protect.h"

#include "core/Paths.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vbk {

namespace {

using Key = std::vector<unsigned char>;

void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    });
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
    crypto_secretbox_keygen(fresh.data());
    // The key file appears whole or not at all: a second process starting at the
    // same moment either wins with its own key or reads ours, never a partial one.
    bool created = false;
    try {
        created = CreateFileComplete(file, std::string(fresh.begin(), fresh.end()), 0600);
    } catch (const std::system_error&) {
        sodium_memzero(fresh.data(), fresh.size());
        return false;
    }
    if (created) key = fresh;
    sodium_memzero(fresh.data(), fresh.size());
    return created || ReadKey(file, key);
}

}  // namespace

std::string ProtectText(const std::string& plain) {
    if (plain.empty()) return {};
    InitSodium();
    Key key;
    if (!LoadKey(true, key)) throw std::runtime_error("the password protection key cannot be created");
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string UnprotectText(const std::string& stored) {
    if (stored.empty()) return {};
    InitSodium();
    std::vector<unsigned char> box(stored.size());
    std::size_t length = 0;
    if (sodium_base642bin(box.data(), box.size(), stored.data(), stored.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return stored;
    Key key;
    if (!LoadKey(false, key)) return stored;
    const std::size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES, cipherLength, box.data(), key.data()) == 0;
    sodium_memzero(key.data(), key.size());
    return opened ? plain : stored;
}

}  // namespace vbk
