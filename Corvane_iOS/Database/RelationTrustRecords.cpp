// The stored form of the trusted ids, apart from the store so that it can be tried alone.
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

std::vector<UUID> RelationTrustManager::decodeRecords(std::string_view text) {
    auto json = JSONSerialization::parsed(text);
    if (!json.is_array()) return {};
    std::vector<UUID> records;
    for (const auto& element : json) {
        auto id = element.is_string() ? UUID::fromString(element.get<std::string>()) : std::nullopt;
        if (!id) return {};
        records.push_back(*id);
    }
    return records;
}
