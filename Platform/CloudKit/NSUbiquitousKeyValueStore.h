#pragma once
// The account's key-value pairs, kept in the cloud store. Writes go to the store at once;
// another device's writes are seen after synchronize() (or a push), which posts the
// external-change notification with reason 0 and the changed keys.

#include "Platform/CloudKit/CKError.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* NSUbiquitousKeyValueStoreDidChangeExternallyNotification =
    "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
inline constexpr const char* NSUbiquitousKeyValueStoreChangeReasonKey = "NSUbiquitousKeyValueStoreChangeReasonKey";
inline constexpr const char* NSUbiquitousKeyValueStoreChangedKeysKey = "NSUbiquitousKeyValueStoreChangedKeysKey";

class NSUbiquitousKeyValueStore {
public:
    static std::shared_ptr<NSUbiquitousKeyValueStore> defaultStore();

    // False for an absent key.
    bool boolForKey(const std::string& key);
    std::optional<bool> optionalBool(const std::string& key);
    void set(bool value, const std::string& key);
    // Reads the store; false when it cannot be reached.
    bool synchronize();

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<uint8_t>> values_;
    bool loaded_ = false;
};

// The account secret: the first value any device offers; every device gets that one back.
// An empty offer only reads. Answers none when the store cannot be reached.
std::optional<std::vector<uint8_t>> CKAccountSecretExchange(const std::vector<uint8_t>& offer, std::optional<CKError>* error = nullptr);
