// The stored list of ids cloud sync trusts: any stored text reads as a list or as none, and a
// list read is stored again as itself.
#include "Corvane_iOS/Database/RelationTrustManager.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto records =
        RelationTrustManager::decodeRecords(std::string_view(reinterpret_cast<const char*>(data), size));
    auto stored = nlohmann::json::array();
    for (const auto& id : records)
        stored.push_back(id.uuidString());
    if (RelationTrustManager::decodeRecords(stored.dump()) != records) std::abort();
    return 0;
}
