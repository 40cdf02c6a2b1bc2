#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/Internal/CloudStore.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <any>

std::shared_ptr<NSUbiquitousKeyValueStore> NSUbiquitousKeyValueStore::defaultStore() {
    // Never destroyed: background work may still reach it while the process exits.
    static NoDestructor<std::shared_ptr<NSUbiquitousKeyValueStore>> store(std::make_shared<NSUbiquitousKeyValueStore>());
    return *store;
}

std::optional<bool> NSUbiquitousKeyValueStore::optionalBool(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (loaded_) {
            auto it = values_.find(key);
            if (it == values_.end() || it->second.empty()) return std::nullopt;
            return it->second[0] != 0;
        }
    }
    synchronize();
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return it->second[0] != 0;
}

bool NSUbiquitousKeyValueStore::boolForKey(const std::string& key) { return optionalBool(key).value_or(false); }

void NSUbiquitousKeyValueStore::set(bool value, const std::string& key) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(value ? 1 : 0)};
    {
        std::lock_guard lock(mutex_);
        values_[key] = bytes;
    }
    cloudkit::CloudStore::current()->putKeyValue(key, bytes, CKContainer::defaultContainer()->deviceIdentifier());
}

bool NSUbiquitousKeyValueStore::synchronize() {
    std::map<std::string, std::pair<std::vector<uint8_t>, std::string>> stored;
    if (cloudkit::CloudStore::current()->keyValues(stored)) return false;
    std::string self = CKContainer::defaultContainer()->deviceIdentifier();
    std::vector<std::string> changed;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, entry] : stored) {
            auto it = values_.find(key);
            if (it != values_.end() && it->second == entry.first) continue;
            values_[key] = entry.first;
            // The first read fills the cache; only later changes by other devices are news.
            if (loaded_ && entry.second != self) changed.push_back(key);
        }
        loaded_ = true;
    }
    if (!changed.empty())
        NotificationCenter::defaultCenter()->post(NSUbiquitousKeyValueStoreDidChangeExternallyNotification, nullptr,
                                                  {{NSUbiquitousKeyValueStoreChangeReasonKey, std::any(0)},
                                                   {NSUbiquitousKeyValueStoreChangedKeysKey, std::any(changed)}});
    return true;
}

std::optional<std::vector<uint8_t>> CKAccountSecretExchange(const std::vector<uint8_t>& offer, std::optional<CKError>* error) {
    std::vector<uint8_t> kept;
    auto e = cloudkit::CloudStore::current()->exchangeSecret(offer, kept);
    if (error) *error = e;
    if (e || kept.empty()) return std::nullopt;
    return kept;
}
