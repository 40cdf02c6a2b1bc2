/*
 * Parses the legacy server file in two stages: first as plain JSON, so that entries of an unknown
 * kind can be dropped, then as typed servers, which are numbered if needed and sorted. Read, parse
 * and decode failures share one exit that logs and backs up the file, while a missing file or an
 * unexpected top-level shape gives an absent result without a backup.
 */
#include "Corvane_iOS/Sync/OldMediaServerManager.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSON.h"

#include <algorithm>
#include <string_view>

namespace {

// The string check has to come before the get, which throws on a value of another JSON type. A
// missing type counts as unknown.
bool isKnownKind(const nlohmann::json& object) {
    auto type = object.find("type");
    return type != object.end() && type->is_string() && MediaServerTypeFromRawValue(type->get<std::string>());
}

} // namespace

OldMediaServerManager& OldMediaServerManager::shared() {
    // Never destroyed: the first upload, which reads it, may still run at exit.
    static auto& manager = *new OldMediaServerManager;
    return manager;
}

URL OldMediaServerManager::fileURL() {
    return SyncEngine::legacyFileURL("MediaServer.json");
}

std::optional<std::vector<MediaServer>> OldMediaServerManager::listAllMediaServers() const {
    CXLogger::error("listAllMediaServers");
    const URL file = fileURL();
    if (!FileManager::defaultManager().fileExists(file.path())) {
        CXLogger::info("media server not exists");
        return std::nullopt;
    }
    auto fail = [&](const std::string& why) -> std::optional<std::vector<MediaServer>> {
        CXLogger::error("listAllMediaServers Failed to decode media server with Json: " + why);
        SharedUtils::backupFailedJSONFile(file);
        return std::nullopt;
    };

    auto bytes = FileManager::defaultManager().readFile(file.path());
    if (!bytes) return fail(bytes.error().localizedDescription());
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto top = JSONSerialization::parsed(text);
    if (top.is_discarded()) return fail("the file is not JSON");
    // An empty array passes this test and ends as an empty list, not as an absent one.
    if (!top.is_array() || !std::all_of(top.begin(), top.end(), [](const auto& e) { return e.is_object(); }))
        return std::nullopt;

    // Filtering comes before the typed decode because one element that fails there fails the whole
    // list.
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& object : top)
        if (isKnownKind(object)) kept.push_back(object);
    auto servers = ModelJSON::decodeValue<std::vector<MediaServer>>(kept);
    if (!servers) return fail(servers.error().localizedDescription());

    // Positions are counted after the filter, so dropped entries leave no gaps. Sequences 3, none,
    // 1 become 0, 1, 2, which keeps the file's order through the sort below; with 3, 2, 1 nothing
    // is renumbered and the sort reverses the list.
    if (std::any_of(servers->begin(), servers->end(), [](const MediaServer& s) { return !s.sequence; }))
        for (size_t i = 0; i < servers->size(); ++i)
            (*servers)[i].sequence = static_cast<int64_t>(i);
    CXLogger::error("listAllMediaServers succeed");
    std::stable_sort(servers->begin(), servers->end(), [](const MediaServer& a, const MediaServer& b) {
        return a.sequence.value_or(0) < b.sequence.value_or(0);
    });
    return std::move(*servers);
}
