// The store of media-server accounts, in the user's order.

#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/StoreSaveFailure.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

std::optional<MediaServer> recordOf(NSManagedObject& object) {
    auto& e = static_cast<MediaServerEntity&>(object);
    MediaServerRow r;
    CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ROW_COPY)
    return MediaServer::fromEntity(r);
}

void announce() { NotificationCenter::defaultCenter()->post("kMediaServerChanged"); }


std::map<std::string, SQLValue> insertRow(const MediaServer& s) {
    return {{"id", toSQL(s.id)},
            {"sequence", toSQL(s.sequence.value_or(-1))},
            {"name", toSQL(s.name)},
            {"server", toSQL(s.server)},
            {"httpScheme", s.httpScheme ? toSQL(rawValue(*s.httpScheme)) : SQLValue{}},
            {"httpPort", toSQL(s.httpPort.value_or(-1))},
            {"username", toSQL(s.username)},
            {"password", toSQL(s.password)},
            {"userId", toSQL(s.userId)},
            {"token", toSQL(s.token)},
            {"plexServerId", toSQL(s.plexServerId)},
            {"plexAccessToken", toSQL(s.plexAccessToken)},
            {"path", toSQL(s.path)},
            {"createDate", toSQL(s.createDate)},
            {"updateDate", toSQL(s.updateDate)},
            {"showHiddenFiles", toSQL(s.showHiddenFiles)},
            {"type", toSQL(rawValue(s.type))},
            {"primaryImage", toSQL(s.primaryImage)}};
}

} // namespace

Result<std::vector<MediaServer>> LocalDBManager::listAllMediaServers() {
    auto request = MediaServerEntity::fetchRequest();
    request.sortDescriptors = {{"sequence", true}};
    auto list = fetchRecords<MediaServer>(request, "[LocalDBManager+MediaServer] Could not fetch all media servers, ",
                                          recordOf);
    if (list) CXLogger::info("[LocalDBManager+MediaServer] listAllMediaServers count " + std::to_string(list->size()));
    return list;
}

Result<std::shared_ptr<MediaServerEntity>> LocalDBManager::fetchMediaServerEntity(const UUID& id) {
    auto request = MediaServerEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstEntity<MediaServerEntity>(request, "[LocalDBManager+MediaServer] Could not fetch MediaServerEntity by id ");
}

Result<std::optional<MediaServer>> LocalDBManager::fetchMediaServer(const UUID& id) {
    auto row = fetchMediaServerEntity(id);
    if (!row) return row.error();
    if (!*row) return std::optional<MediaServer>{};
    std::optional<MediaServer> record;
    managedContext_->performAndWait([&] { record = recordOf(**row); });
    return record;
}

bool LocalDBManager::updateMediaServerList(std::vector<MediaServer> servers) {
    CXLogger::info("[LocalDBManager+MediaServer] updateMediaServerList, " + std::to_string(servers.size()));
    auto now = Date::now();
    bool saved = false;
    std::vector<MediaServer> updated;
    managedContext_->performAndWait([&] {
        for (auto& server : servers) {
            auto row = fetchMediaServerEntity(server.id);
            if (!row || !*row) continue;
            server.updateDate = now;
            (*row)->fill(server);
            updated.push_back(server);
        }
        saved = coreDataStack_->saveContext();
    });
    if (!saved) return false;
    // Only rows that exist: a deleted server must not come back through the cloud.
    if (!updated.empty()) updateMediaServersToCloud(updated);
    announce();
    return true;
}

bool LocalDBManager::updateMediaServer(MediaServer server, bool postNotification) {
    CXLogger::info("[LocalDBManager+MediaServer] updateMediaServer " + server.name);
    server.updateDate = Date::now();
    bool updated = false;
    managedContext_->performAndWait([&] {
        auto row = fetchMediaServerEntity(server.id);
        if (!row || !*row) return;
        (*row)->fill(server);
        if (!coreDataStack_->saveContext()) return;
        updated = true;
        updateMediaServersToCloud({server});
    });
    if (updated && postNotification) announce();
    return updated;
}

Result<MediaServer> LocalDBManager::addMediaServer(MediaServerType type, const std::string& name,
                                                   const CloudFileConfig& config) {
    CXLogger::info("addMediaServer, " + name);
    MediaServer record(UUID(), name, type);
    Result<MediaServer> result = record;
    std::optional<MediaServer> replacing;
    managedContext_->performAndWait([&] {
        auto stored = listAllMediaServers();
        if (!stored) {
            result = stored.error();
            return;
        }
        if (auto c = std::get_if<MediaServerConfig>(&config)) {
            bool encrypted = encryptInto(record.token, c->token);
            if (type == MediaServerType::Plex) {
                record.plexServerId = c->plexServerId;
                encrypted = encrypted && encryptInto(record.plexAccessToken, c->plexAccessToken);
            } else {
                record.server = c->server;
                record.httpScheme = c->httpScheme;
                record.httpPort = c->httpPort;
                record.userId = c->userId;
                record.path = c->path;
                record.showHiddenFiles = c->showHiddenFiles;
                record.primaryImage = c->primaryImage;
                encrypted = encrypted && encryptInto(record.username, c->user) && encryptInto(record.password, c->password);
            }
            if (!encrypted) {
                result = NSError("LocalDBManager", 2,
                                 {{"NSLocalizedDescription", "The server's credentials could not be encrypted."}});
                return;
            }
            record.sequence = stored->empty() || !stored->back().sequence ? 0 : *stored->back().sequence + 1;
        }
        auto found = std::find_if(stored->begin(), stored->end(), [&](const MediaServer& s) { return s == record; });
        if (found == stored->end()) {
            managedContext_->insertNew<MediaServerEntity>()->fill(record);
            if (auto failure = saveStoreContext(*managedContext_)) {
                result = storeSaveFailure("The server could not be saved", *failure);
                return;
            }
            result = record;
            announce();
            addMediaServerToCloud(record);
            return;
        }
        CXLogger::warning("[LocalDBManager+MediaServer] media server already exists");
        result = *found;
        if (found->type == type) {
            replacing = record;
            replacing->id = found->id;
        }
    });
    if (replacing && updateMediaServer(*replacing, true)) return *replacing;
    return result;
}

void LocalDBManager::insertMediaServers(const std::vector<MediaServer>& servers) {
    managedContext_->performAndWait([&] {
        auto stored = listAllMediaServers();
        if (!stored) return;
        auto kept = unsavedRecords(servers, *stored);
        if (kept.empty()) return;
        std::vector<std::map<std::string, SQLValue>> rows;
        for (const auto& s : kept) rows.push_back(insertRow(s));
        executeBatchInsert(MediaServerEntity::entityName, std::move(rows),
                           "[LocalDBManager+MediaServer] Batch insert media servers result: ",
                           "[LocalDBManager+MediaServer] Could not batch insert media servers ");
    });
}

void LocalDBManager::removeMediaServer(const UUID& id) {
    CXLogger::info("[LocalDBManager+MediaServer] removeMediaServer");
    auto snapshot = fetchMediaServer(id);
    bool deleted = false;
    managedContext_->performAndWait([&] {
        auto request = MediaServerEntity::fetchRequest();
        request.predicate = NSPredicate::equal("id", id);
        deleted = executeBatch(MediaServerEntity::batchDeleteRequest(request),
                               "[LocalDBManager+MediaServer] Media Server deleted: ",
                               "[LocalDBManager+MediaServer] Could not delete Media Server by id ")
                      .ok();
    });
    if (deleted && snapshot && *snapshot) deleteMediaServersToCloud({**snapshot});
    if (deleted) {
        if (const auto& cache = mediaServerHomeCache())
            if (auto failure = cache->removeObject(id.uuidString()))
                CXLogger::error("[LocalDBManager+MediaServer] Failed to remove cached media server " +
                                failure->localizedDescription());
        SharedSettings::removePlayedItems({id});
    }
    announce();
}
