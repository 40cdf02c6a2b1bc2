/*
 * Turns a short text into an authenticated, printable string and back, with one key that is read
 * from a file or made on first need. encrypt() and decrypt() both take the key through loadKey()
 * while holding keyMutex, copy it, and do the OpenSSL work on the copy after the lock is released.
 * A failure at any step gives an absent result, with no partial text.
 */
#include "Corvane_iOS/Database/CredentialCipher.h"

#include "Platform/CoreData/NSPersistentContainer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// GCM's default nonce length is 12 bytes, so the calls below need not set one. Changing a size or
// the order of the parts makes values already stored unreadable and calls for a new prefix.
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;
constexpr std::string_view kPrefix = "v1:";
std::mutex keyMutex;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The output has 4 characters for every 3 bytes begun: 33 bytes give 44. The NUL that
// EVP_EncodeBlock adds falls on the string's own terminator.
std::string base64(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    return out;
}

// EVP_DecodeBlock counts the padding as zero bytes, so those are cut off again: 34 bytes are
// stored as 48 characters ending in "==", decode to 36, and 36 - 2 gives back 34. Empty text is
// refused first, as back() needs a character.
std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
    if (text.empty() || text.size() % 4) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t padding = (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

std::string keyPath() {
    return (std::filesystem::path(NSPersistentContainer::defaultDirectoryPath()) / ".credential-key").string();
}

}  // namespace

CredentialCipher& CredentialCipher::shared() {
    static CredentialCipher cipher;
    return cipher;
}

void CredentialCipher::reset() {
    std::lock_guard lock(keyMutex);
    key_.clear();
}

// The caller must hold keyMutex, since key_ is read and written here. key_ is set only once the
// whole key has been read, or written and synced, so a value is not encrypted with a key that
// failed to reach the file.
bool CredentialCipher::loadKey() {
    if (key_.size() == kKeyBytes) return true;
    std::string path = keyPath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string key(kKeyBytes, '\0');
        ssize_t n = ::read(fd, key.data(), kKeyBytes);
        ::close(fd);
        if (n == static_cast<ssize_t>(kKeyBytes)) {
            key_ = key;
            return true;
        }
        return false;  // a damaged key file is not replaced: values made with it would be lost
    }
    std::string key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeyBytes)) != 1) return false;
    // O_EXCL makes this fail if a file is there after all, for example one that could not be
    // opened for reading or one another process has just made; its key is left as it is.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    bool ok = ::write(fd, key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return false;
    key_ = key;
    return true;
}

std::optional<std::string> CredentialCipher::encrypt(std::string_view plain) {
    std::string key;
    {
        std::lock_guard lock(keyMutex);
        if (!loadKey()) return std::nullopt;
        key = key_;
    }
    // One buffer holds nonce, ciphertext and tag in that order; GCM ciphertext is as long as the
    // plain text. Five characters take 12 + 5 + 16 = 33 bytes, which is 44 characters of Base64
    // and 47 with the prefix.
    std::vector<unsigned char> out(kNonceBytes + plain.size() + kTagBytes);
    if (RAND_bytes(out.data(), static_cast<int>(kNonceBytes)) != 1) return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.data()), out.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            out.data() + kNonceBytes + plain.size()) != 1)
        return std::nullopt;
    return std::string(kPrefix) + base64(out.data(), out.size());
}

std::optional<std::string> CredentialCipher::decrypt(std::string_view stored) {
    if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    auto bytes = unbase64(stored.substr(kPrefix.size()));
    // Empty plain text makes exactly 28 bytes, so that is the least a stored value can have; the
    // check also keeps textSize from wrapping below zero.
    if (!bytes || bytes->size() < kNonceBytes + kTagBytes) return std::nullopt;
    std::string key;
    {
        std::lock_guard lock(keyMutex);
        if (!loadKey()) return std::nullopt;
        key = key_;
    }
    size_t textSize = bytes->size() - kNonceBytes - kTagBytes;
    std::string plain(textSize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // The tag has to be set before EVP_DecryptFinal_ex, which is the call that checks it. Until
    // that succeeds `plain` holds unverified text, so it is not returned on any earlier path.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           bytes->data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes->data() + kNonceBytes,
                          static_cast<int>(textSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                            bytes->data() + kNonceBytes + textSize) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1)
        return std::nullopt;
    return plain;
}
