/*
 * Keeps a list of ids in the user defaults as one JSON value. Adding or removing an id loads the
 * whole list, changes the copy and stores it again, with changeLock_ held throughout so that two
 * such changes cannot overwrite each other.
 */
#include "Corvane_iOS/Database/RelationTrustManager.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>

#include <nlohmann/json.hpp>

RelationTrustManager& RelationTrustManager::shared() {
    // Never destroyed: a sync task still running at exit saves the trusted list.
    static auto& manager = *new RelationTrustManager;
    return manager;
}

RelationTrustManager::RelationTrustManager() : userDefaults(UserDefaults::standard()) {
    CXLogger::info("[RelationTrustManager] init");
}

// Takes no lock, and neither does saveRecords: addRecord and removeRecord call both while holding
// changeLock_, which is not recursive.
std::vector<UUID> RelationTrustManager::loadRecords() const {
    auto data = userDefaults->data(key);
    if (!data) return {};
    return decodeRecords(data->toString());
}

void RelationTrustManager::saveRecords(const std::vector<UUID>& records) {
    // Starts as an array so that an empty list is stored as [] and not as null.
    auto json = nlohmann::json::array();
    for (const auto& id : records) json.push_back(id.uuidString());
    userDefaults->set(Data(std::string_view(json.dump())), key);
}

void RelationTrustManager::addRecord(const UUID& id) {
    std::lock_guard lock(changeLock_);
    auto records = loadRecords();
    if (std::find(records.begin(), records.end(), id) != records.end()) return;
    records.push_back(id);
    saveRecords(records);
}

void RelationTrustManager::removeRecord(const UUID& id) {
    std::lock_guard lock(changeLock_);
    auto records = loadRecords();
    std::erase(records, id);
    saveRecords(records);
}
