#pragma once
// Small named secrets kept on disk sealed with AES-256-GCM, and sealing of bytes that callers
// keep in files of their own (the transfer service's requests).
// Layout: <folder>/secrets (the sealed items) and <folder>/key (32 random bytes made on first
// use), folder 0700, files 0600, every write atomic. The default folder is
// Library/Application Support/lumora-secrets, read from the container on every call so that
// tests may point LUMORA_HOME elsewhere. The key never leaves this machine: it is not the synced
// user cipher key, and a lost key file makes the sealed items unreadable (they are then reported
// as damaged, never replaced silently).
// Thread-safe; writers in several processes are serialised by a lock on the folder.

#include "Platform/Foundation/NSError.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Errors of this store.
inline constexpr const char* SecretStoreErrorDomain = "LumoraSecretStoreErrorDomain";
enum SecretStoreError : long {
    SecretStoreErrorDamaged = 1,   // wrong key, truncated or altered data
    SecretStoreErrorNoRandom = 2,  // the secure random source gave nothing
    SecretStoreErrorIO = 3,        // underlying error: the POSIX one
};

struct TransferSealer;

class SecretStore {
public:
    // The store in Library/Application Support/lumora-secrets of the current container.
    static SecretStore& shared();
    // A store in `folder`; empty means the default folder, re-read on every call.
    explicit SecretStore(std::string folder = {});

    Status set(const std::string& name, std::string_view secret);
    // Several at once under one read and at most one write; nothing is written when every
    // secret is already stored as given.
    Status setAll(const std::map<std::string, std::string>& secrets);
    // None when no item has the name.
    Result<std::optional<std::string>> get(const std::string& name) const;
    Status remove(const std::string& name);
    Result<std::vector<std::string>> names() const;

    // Seals `plain` with the store's key. `context` is bound to the result: opening with another
    // context fails, so a sealed blob cannot be moved from one purpose to another.
    Result<std::string> seal(std::string_view plain, std::string_view context) const;
    Result<std::string> open(std::string_view sealed, std::string_view context) const;
    // seal/open bound to `context`, for the background transfer session's table and resume data.
    TransferSealer transferSealer(std::string context) const;

private:
    std::string folder() const;
    Result<std::string> key() const;
    Result<std::map<std::string, std::string>> readItems() const;
    Status writeItems(const std::map<std::string, std::string>& items) const;

    std::string folder_;
    mutable std::mutex mutex_;
};
