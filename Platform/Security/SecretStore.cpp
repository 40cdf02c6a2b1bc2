/*
 * Keeps named secrets in one encrypted file, "secrets", next to a random key file in a user-only
 * folder. Each operation reads and opens the whole file, and a change seals and writes the whole
 * map again; no decrypted items are cached between calls. Changes hold the object's mutex and then
 * a lock on the folder, so that threads and other processes cannot lose each other's updates,
 * while reads take the mutex alone. The same seal and open steps serve callers' own data through
 * transferSealer, under a context they choose.
 */
#include "Platform/Security/SecretStore.h"

#include "Platform/Foundation/BackgroundURLSession.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Security/Crypto.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sealed data is the magic (4 bytes), the nonce (12), the ciphertext and the tag (16), so 10 plain
// bytes become 42. Changing any of these values makes existing files unreadable.
constexpr std::string_view kMagic = "LSS1";
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
// Authenticated with the secrets file but not stored in it: data sealed under another context does
// not open as the items, even with the same key.
constexpr const char* kItemsContext = "lumora-secrets";

// A nonzero `posix` is attached as the underlying error; with 0 there is none.
NSError storeError(long code, std::string description, int posix = 0) {
    return NSError(SecretStoreErrorDomain, code, {{NSLocalizedDescriptionKey, std::move(description)}},
                   posix ? std::make_shared<const NSError>(posixError(posix)) : nullptr);
}

NSError ioError(const std::string& what, int posix) {
    return storeError(SecretStoreErrorIO, what, posix);
}

// Closes on every return path. Don't copy one that holds a descriptor: both copies would close it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Reads a whole small file without following a final link; ENOENT is returned as such.
int readSmallFile(const std::string& path, std::string& out) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) return errno;
    out.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        // A signal may interrupt the read before any data arrives; that is a retry, not a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        out.append(buffer, size_t(n));
    }
}

// An exclusive lock across processes for one read-modify-write of the items.
class FolderLock {
public:
    // flock belongs to the open file, not to the process, so a second FolderLock on the same
    // folder within one thread would wait for the first forever. Don't nest them.
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        // Closing the descriptor also gives up the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

} // namespace

SecretStore& SecretStore::shared() {
    static SecretStore store;
    return store;
}

SecretStore::SecretStore(std::string folder) : folder_(std::move(folder)) {}

// More than a getter: each call makes sure the folder exists before its path is used, so callers
// can open files in it directly.
std::string SecretStore::folder() const {
    std::string path = folder_.empty()
                           ? FileManager::defaultManager().applicationSupportDirectory() + "/lumora-secrets"
                           : folder_;
    // Recreated when gone; kept user-only whatever the umask.
    FileManager::defaultManager().createDirectory(path, true, 0700);
    ::chmod(path.c_str(), 0700);
    return path;
}

// Only a missing file leads to a new key. Any other read error is returned, because a replacement
// key could not open what the old one sealed.
Result<std::string> SecretStore::key() const {
    std::string path = folder() + "/key";
    std::string bytes;
    int err = readSmallFile(path, bytes);
    if (err == ENOENT) {
        auto fresh = Crypto::randomBytes(kKeySize);
        if (!fresh) return storeError(SecretStoreErrorNoRandom, "no secure random bytes for the key");
        // Written aside and linked into place, so that two processes making the key at once end
        // with one key: the loser reads the winner's.
        std::string temp = folder() + "/.key-XXXXXX";
        // mkostemp writes the final name into `temp`, which the link and unlink below rely on. The
        // file sits in the same folder because a hard link cannot cross file systems.
        Fd file{::mkostemp(temp.data(), O_CLOEXEC)};
        if (file.fd < 0) return ioError("cannot create the key file", errno);
        // The mode, the full 32 bytes and the flush to disk all come before the link, so the name
        // "key" never refers to a half-written key.
        bool written = ::fchmod(file.fd, 0600) == 0 &&
                       ::write(file.fd, fresh->data(), fresh->size()) == ssize_t(fresh->size()) &&
                       ::fsync(file.fd) == 0;
        // Saved at once, since the unlink may overwrite errno.
        int writeErr = errno;
        if (!written) {
            ::unlink(temp.c_str());
            return ioError("cannot write the key file", writeErr);
        }
        // Unlike a rename, link refuses to replace an existing file: if another process placed its
        // key first, this fails with EEXIST and that key stands.
        int linked = ::link(temp.c_str(), path.c_str());
        int linkErr = errno;
        ::unlink(temp.c_str());
        if (linked != 0 && linkErr != EEXIST) return ioError("cannot place the key file", linkErr);
        // Reads back what is in place instead of returning `fresh`, which may have lost the race.
        err = readSmallFile(path, bytes);
    }
    if (err) return ioError("cannot read the key file", err);
    if (bytes.size() != kKeySize) return storeError(SecretStoreErrorDamaged, "the key file is damaged");
    return bytes;
}

// A new nonce is drawn for each call, as GCM must never use one twice under the same key. Sealing
// the same text twice therefore gives different bytes.
Result<std::string> SecretStore::seal(std::string_view plain, std::string_view context) const {
    auto secretKey = key();
    if (!secretKey) return secretKey.error();
    auto nonce = Crypto::randomBytes(kNonceSize);
    if (!nonce) return storeError(SecretStoreErrorNoRandom, "no secure random bytes for the nonce");

    Cipher cipher(EVP_CIPHER_CTX_new());
    std::string out(kMagic);
    out += *nonce;
    // Always 16, after magic and nonce. Ten plain bytes then put ciphertext at 16 to 25 and the
    // tag at 26 to 41.
    size_t start = out.size();
    out.resize(start + plain.size() + kTagSize);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    int length = 0, finalLength = 0;
    // The calls must run in this order, and the first failure stops the chain. The update with a
    // null output adds the context as authenticated data, which has to precede the plaintext; the
    // tag can be fetched only after the final step.
    bool ok = cipher &&
              EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(secretKey->data()),
                                 reinterpret_cast<const unsigned char*>(nonce->data())) == 1 &&
              EVP_EncryptUpdate(cipher.get(), nullptr, &length,
                                reinterpret_cast<const unsigned char*>(context.data()), int(context.size())) == 1 &&
              EVP_EncryptUpdate(cipher.get(), bytes + start, &length,
                                reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(cipher.get(), bytes + start + length, &finalLength) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize),
                                  bytes + start + plain.size()) == 1;
    if (!ok) return storeError(SecretStoreErrorIO, "sealing failed");
    return out;
}

Result<std::string> SecretStore::open(std::string_view sealed, std::string_view context) const {
    // At least 32 bytes are required, so the subtractions below cannot wrap; exactly 32 means an
    // empty plaintext.
    if (sealed.size() < kMagic.size() + kNonceSize + kTagSize || sealed.substr(0, kMagic.size()) != kMagic)
        return storeError(SecretStoreErrorDamaged, "not sealed data");
    auto secretKey = key();
    if (!secretKey) return secretKey.error();
    std::string_view nonce = sealed.substr(kMagic.size(), kNonceSize);
    std::string_view body = sealed.substr(kMagic.size() + kNonceSize);
    std::string_view cipherText = body.substr(0, body.size() - kTagSize);
    // Copied because the control call that sets the tag takes a non-const pointer.
    std::string tag(body.substr(cipherText.size()));

    Cipher cipher(EVP_CIPHER_CTX_new());
    std::string plain(cipherText.size(), '\0');
    int length = 0, finalLength = 0;
    // Mirrors seal, but the expected tag is set before the final step, which is what verifies it.
    // Until then `plain` holds unverified bytes, so they are returned only if the whole chain
    // succeeds. A wrong key, another context and altered data all end in the same error.
    bool ok = cipher &&
              EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(secretKey->data()),
                                 reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
              EVP_DecryptUpdate(cipher.get(), nullptr, &length,
                                reinterpret_cast<const unsigned char*>(context.data()), int(context.size())) == 1 &&
              EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                                reinterpret_cast<const unsigned char*>(cipherText.data()), int(cipherText.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
              EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                                  &finalLength) == 1;
    if (!ok) return storeError(SecretStoreErrorDamaged, "sealed data does not open with this key");
    return plain;
}

// Callers hold mutex_. A missing file is an empty store, but an unreadable or damaged one is an
// error, so a change never replaces it with a nearly empty map.
Result<std::map<std::string, std::string>> SecretStore::readItems() const {
    std::string sealed;
    int err = readSmallFile(folder() + "/secrets", sealed);
    if (err == ENOENT) return std::map<std::string, std::string>{};
    if (err) return ioError("cannot read the secrets file", err);
    auto plain = open(sealed, kItemsContext);
    if (!plain) return plain.error();
    auto json = JSONSerialization::parsed(*plain);
    if (!json.is_object()) return storeError(SecretStoreErrorDamaged, "the secrets file is damaged");
    std::map<std::string, std::string> items;
    for (auto& [name, value] : json.items()) {
        // Values are Base64 because secrets are raw bytes and JSON strings must be valid Unicode:
        // "abc" is kept as "YWJj". One bad value fails the whole read, not just its item.
        auto bytes = value.is_string() ? Data::fromBase64(value.get<std::string>()) : std::nullopt;
        if (!bytes) return storeError(SecretStoreErrorDamaged, "the secrets file is damaged");
        items[name] = bytes->toString();
    }
    return items;
}

// Replaces the whole file, so `items` must be the complete map, read under the same locks.
Status SecretStore::writeItems(const std::map<std::string, std::string>& items) const {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [name, value] : items) json[name] = Data(std::string_view(value)).base64EncodedString();
    auto sealed = seal(json.dump(), kItemsContext);
    if (!sealed) return sealed.error();
    return FileManager::defaultManager().writeAtomically(folder() + "/secrets", Data(std::string_view(*sealed)),
                                                         0600);
}

Status SecretStore::set(const std::string& name, std::string_view secret) {
    return setAll({{name, std::string(secret)}});
}

Status SecretStore::setAll(const std::map<std::string, std::string>& secrets) {
    // An empty Status means success, here and below.
    if (secrets.empty()) return std::nullopt;
    // The mutex comes first, then the folder lock, as in remove. Both are held from the read to
    // the write; otherwise a change made in between would be overwritten.
    std::lock_guard lock(mutex_);
    FolderLock folderLock(folder());
    auto items = readItems();
    if (!items) return items.error();
    bool changed = false;
    for (const auto& [name, secret] : secrets) {
        auto found = items->find(name);
        if (found != items->end() && found->second == secret) continue;
        (*items)[name] = secret;
        changed = true;
    }
    // A list saved again with the same links re-seals nothing.
    return changed ? writeItems(*items) : std::nullopt;
}

// Takes no folder lock, as it writes no items; it relies on writeItems replacing the file in one
// step.
Result<std::optional<std::string>> SecretStore::get(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto items = readItems();
    if (!items) return items.error();
    auto it = items->find(name);
    // A success holding an empty optional, which tells an absent name from a failed read.
    if (it == items->end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
}

Status SecretStore::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    FolderLock folderLock(folder());
    auto items = readItems();
    if (!items) return items.error();
    // Nothing was erased, so the file is left as it is.
    if (!items->erase(name)) return std::nullopt;
    return writeItems(*items);
}

// The names come out sorted, as the map keeps them.
Result<std::vector<std::string>> SecretStore::names() const {
    std::lock_guard lock(mutex_);
    auto items = readItems();
    if (!items) return items.error();
    std::vector<std::string> out;
    for (const auto& entry : *items) out.push_back(entry.first);
    return out;
}

// Returns the sealing function first, then the opening one. Both share ownership of the new store
// and copy the context, and data opens only with the context it was sealed under. Neither takes a
// mutex: seal and open work on locals and the key file, which is read again on each call.
TransferSealer SecretStore::transferSealer(std::string context) const {
    // The sealer owns a store of the same folder: the transfer threads outlive this one when the
    // process quits with a transfer running (a static or a local of main is then already gone).
    auto own = std::make_shared<const SecretStore>(folder_);
    return {[own, context](std::string_view plain) { return own->seal(plain, context); },
            [own, context](std::string_view sealed) { return own->open(sealed, context); }};
}
