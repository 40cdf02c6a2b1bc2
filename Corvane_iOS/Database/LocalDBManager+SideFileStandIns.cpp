// Stand-in until the side-file deletes are built: the deletes of side-file records that the
// library's deletes need. Rows go in one batch; a drive's record also had its file copied into
// Documents, and that copy goes too, only when its stored path resolves inside Documents.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/RelatedRowPredicates.h"

#include <filesystem>

namespace {

// Reads the matching rows before deleting them, because once the batch has run nothing in the
// store tells which files they had. The work is handed to perform with manager captured by
// reference, so the manager must still exist when the block runs. Callers get no result back; a
// failure ends the block early.
void deleteSideFiles(LocalDBManager& manager, NSPredicate predicate, std::string message,
                     std::string failureText) {
    // The predicate and both texts are moved into the block, which may run after this function has
    // returned and its parameters are gone.
    manager.managedContext()->perform([&manager, predicate = std::move(predicate),
                                       message = std::move(message), failureText = std::move(failureText)] {
        auto request = LocalScrapperFileInfoEntity::fetchRequest();
        request.predicate = predicate;
        auto rows = manager.fetchEntities<LocalScrapperFileInfoEntity>(request, failureText);
        if (!rows) return;
        std::vector<std::string> copies;
        // A row without a provider type counts as not local, since "" differs from "Local", so its
        // path is collected as well. For a "Local" row the stored path is the user's own file and
        // not a copy, and it must never enter this list.
        for (const auto& row : *rows)
            if (row->fileSourceProviderType().value_or("") != "Local")
                if (auto local = row->localPath()) copies.push_back(*local);
        // The rows go first and the files after. If the batch fails, the copies stay, so no
        // remaining record points to a file that was removed here.
        if (!manager.executeBatch(LocalScrapperFileInfoEntity::batchDeleteRequest(request), message,
                                  failureText))
            return;
        for (const auto& stored : copies) {
            // The path came from a remote name: "" when it would leave Documents.
            auto path = absolutePathFromDocuments(stored);
            if (path.empty()) {
                CXLogger::warning("Side file copy outside Documents left alone: " + stored);
                continue;
            }
            // The overload with an error code does not throw, so a copy that is already gone or
            // cannot be removed does not stop the loop for the remaining paths.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    });
}

NSPredicate idsIn(const std::vector<UUID>& ids) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    return NSPredicate::in("id", keys);
}

} // namespace

void LocalDBManager::deleteLocalScrapperFileInfos(const std::optional<UUID>& fileSourceID,
                                                  const std::optional<UUID>& providerID) {
    // With neither id there is no predicate to build, and the choice below would read an empty
    // providerID. When both are given, the file source decides and the provider is not looked at.
    if (!fileSourceID && !providerID) return;
    deleteSideFiles(
        *this,
        fileSourceID ? NSPredicate::equal("fileSourceID", *fileSourceID)
                     : NSPredicate::equal("fileSourceProviderID", *providerID),
        "LocalScrapperFileInfos deleted: ", "Could not delete LocalScrapperFileInfo by file source ");
}

void LocalDBManager::deleteLocalScrapperFileInfos(const std::vector<UUID>& ids) {
    deleteSideFiles(*this, idsIn(ids),
                    "LocalScrapperFileInfos deleted: ", "Could not delete LocalScrapperFileInfo by id list ");
}

// Here the link is followed backwards: the subquery takes the side-file keys out of the movie rows
// with this id, and the side-file rows are matched by their own pk. The id is bound to the ? and
// not written into the SQL text.
void LocalDBManager::deleteLocalScrapperFileInfosLocalMovieInfoID(const UUID& id) {
    // The side-file movie holds the key of this one-to-one link.
    deleteSideFiles(
        *this,
        NSPredicate::sql(R"({self}.pk IN (SELECT "localScrapperFileInfo" FROM "LocalMovieInfoEntity" )"
                         R"(WHERE "id" = ?))",
                         {toSQL(id)}),
        "LocalScrapperFileInfo deleted by local movie info id: ",
        "Could not delete LocalScrapperFileInfo by local movie info id ");
}

// For shows, seasons and episodes the side-file row itself has the link, so relatedRowWithID can
// step from it to the related row, unlike the movie case above.
void LocalDBManager::deleteLocalScrapperFileInfosLocalTVInfoID(const UUID& id) {
    deleteSideFiles(*this, relatedRowWithID({{"localTVInfo", "LocalTVInfoEntity"}}, id),
                    "LocalScrapperFileInfo deleted by local tv info id: ",
                    "Could not delete LocalScrapperFileInfo by local tv info id ");
}

void LocalDBManager::deleteLocalScrapperFileInfosLocalTVSeasonInfoID(const UUID& id) {
    deleteSideFiles(*this, relatedRowWithID({{"localTVSeasonInfo", "LocalTVSeasonInfoEntity"}}, id),
                    "LocalScrapperFileInfo deleted by local tv season info id: ",
                    "Could not delete LocalScrapperFileInfo by local tv season info id ");
}

void LocalDBManager::deleteLocalScrapperFileInfosLocalTVEpisodeInfoID(const UUID& id) {
    deleteSideFiles(*this, relatedRowWithID({{"localTVEpisodeInfo", "LocalTVEpisodeInfoEntity"}}, id),
                    "LocalScrapperFileInfo deleted by local tv episode info id: ",
                    "Could not delete LocalScrapperFileInfo by local tv episode info id ");
}
