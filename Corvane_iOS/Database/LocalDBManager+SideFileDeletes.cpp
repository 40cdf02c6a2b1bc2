// Deleting side-file records with the copies of remote side files, and the launch clean-up of
// records whose file is gone. A user's own file is never removed: only a resolved path inside
// Documents/LocalScrapper is.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/RelatedRowPredicates.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// A record without a provider type is not Local, so it is handled like a remote one.
bool isLocalRecord(const LocalScrapperFileInfoEntity& row) {
    return row.fileSourceProviderType().value_or("") == "Local";
}

// The copy to remove for a remote record: only inside the LocalScrapper folder. Any other
// stored path (hand-edited, synced, or of an earlier layout) keeps its file.
std::optional<std::string> copyToRemove(const LocalScrapperFileInfoEntity& row) {
    // For a Local record the stored path is the user's own file, so it is ruled out before the
    // path is even looked at.
    if (isLocalRecord(row)) return std::nullopt;
    auto stored = row.localPath();
    if (!stored || stored->empty()) return std::nullopt;
    // The check runs on the resolved absolute path, not on the stored text. A path that cannot be
    // resolved comes back empty and keeps its file as well.
    auto path = absolutePathFromDocuments(*stored);
    if (path.empty() || !isInsideDocumentsSubfolder(path, "LocalScrapper")) {
        CXLogger::warning("Side file outside the LocalScrapper folder left alone: " + *stored);
        return std::nullopt;
    }
    return path;
}

void removeFile(const std::string& path) {
    // The error_code overload does not throw, so a file that is already gone or cannot be removed
    // passes silently and the caller's loop goes on.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

NSPredicate idsIn(const std::vector<UUID>& ids) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    return NSPredicate::in("id", keys);
}

// Each source has one folder under the LocalScrapper root, named by its UUID string. Without that
// root there is nothing to remove.
void removeSourceFolders(const std::vector<UUID>& sources) {
    auto root = CXUtils::localScrapperFolder();
    if (!root) return;
    for (const auto& source : sources) {
        auto folder = std::filesystem::path(root->path()) / source.uuidString();
        // The folder path is captured by value because the block may run after this loop has
        // ended.
        DispatchQueue::global()->async([folder] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
}

// Returns records only if there are some and they are not Local. A failed fetch, no match and a
// Local source all give nullopt, so callers need just one test before removing folders.
std::optional<std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>>
recordsWhere(LocalDBManager& store, const char* key, const UUID& id, const std::string& failure) {
    auto request = LocalScrapperFileInfoEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate({NSPredicate::equal(key, id)});
    auto rows = store.managedContext()->fetchAs<LocalScrapperFileInfoEntity>(request);
    if (!rows) {
        CXLogger::error(failure + rows.error().localizedDescription());
        return std::nullopt;
    }
    // The first record tells the kind: Local side files have no copies.
    if (rows->empty() || rows->front()->fileSourceProviderType().value_or("") == "Local") return std::nullopt;
    return std::move(*rows);
}

// Schedule the removal (on a background queue) of the copy folder of one source, or of every
// source of one provider, as the store's records know them; nothing for Local sources, whose
// side files have no copies. Call inside a waited body on the store's context.
void deleteDownloadedFiles(LocalDBManager& store, const UUID& fileSourceID) {
    // Only the presence of records matters here: the folder name comes from the source id, not
    // from the rows.
    if (recordsWhere(store, "fileSourceID", fileSourceID,
                     "Could not fetch delete downloaded files by file source id "))
        removeSourceFolders({fileSourceID});
}

// A provider can have several sources, so their ids are collected from its records first.
void deleteDownloadedFilesOfProvider(LocalDBManager& store, const UUID& fileSourceProviderID) {
    auto rows = recordsWhere(store, "fileSourceProviderID", fileSourceProviderID,
                             "Could not fetch delete downloaded files by file source provider id ");
    if (!rows) return;
    std::vector<UUID> sources;
    // Each source is listed once: records of sources A, B, A give A, B, and each folder gets one
    // removal. Records without a source id are passed over.
    for (const auto& row : *rows)
        if (auto id = row->fileSourceID(); id && std::find(sources.begin(), sources.end(), *id) == sources.end())
            sources.push_back(*id);
    removeSourceFolders(sources);
}

} // namespace

// Queues the work and returns at once, so ids is copied into the block. The files to remove are
// worked out while the rows still exist, since the batch delete takes the stored paths with it.
void LocalDBManager::deleteLocalScrapperFileInfos(const std::vector<UUID>& ids) {
    managedContext_->perform([this, ids] {
        const std::string failure = "Could not delete LocalScrapperFileInfo by id list ";
        auto request = LocalScrapperFileInfoEntity::fetchRequest();
        request.predicate = idsIn(ids);
        auto rows = fetchEntities<LocalScrapperFileInfoEntity>(request, failure);
        if (!rows) return;
        std::vector<std::string> copies;
        for (const auto& row : *rows)
            if (auto copy = copyToRemove(*row)) copies.push_back(*copy);
        // If the delete fails, the copies stay too, so a record that is still stored does not lose
        // its file. Files go only after their records.
        if (!executeBatch(LocalScrapperFileInfoEntity::batchDeleteRequest(request),
                          "LocalScrapperFileInfos deleted: ", failure))
            return;
        for (const auto& copy : copies)
            removeFile(copy);
    });
}

// The folder step has to come first: it learns from the records whether the source is Local, and
// after the delete it would find none and skip the folder. Both steps are waited for, but the
// folder removal itself goes on in the background.
void LocalDBManager::deleteLocalScrapperFileInfosFileSourceID(const UUID& fileSourceID) {
    managedContext_->performAndWait([&] { deleteDownloadedFiles(*this, fileSourceID); });
    managedContext_->performAndWait([&] {
        auto request = LocalScrapperFileInfoEntity::fetchRequest();
        request.predicate = NSPredicate::equal("fileSourceID", fileSourceID);
        executeBatch(LocalScrapperFileInfoEntity::batchDeleteRequest(request),
                     "LocalScrapperFileInfo deleted by file source id: ",
                     "Could not delete LocalScrapperFileInfo by file source id ");
    });
}

// Same order as for a single source, and here the records are also the only place from which the
// provider's source ids are read.
void LocalDBManager::deleteLocalScrapperFileInfosFileSourceProviderID(const UUID& fileSourceProviderID) {
    managedContext_->performAndWait([&] { deleteDownloadedFilesOfProvider(*this, fileSourceProviderID); });
    managedContext_->performAndWait([&] {
        auto request = LocalScrapperFileInfoEntity::fetchRequest();
        request.predicate = NSPredicate::equal("fileSourceProviderID", fileSourceProviderID);
        executeBatch(LocalScrapperFileInfoEntity::batchDeleteRequest(request),
                     "LocalScrapperFileInfo deleted by file source provider id: ",
                     "Could not delete LocalScrapperFileInfo by file source provider id ");
    });
}

// Shared by the four deletes by linked title below, which differ only in predicate and log texts.
// The arguments are taken by value and moved into the block, because it runs after the caller has
// returned.
void LocalDBManager::deleteLinkedLocalScrapperFileInfos(NSPredicate predicate, std::string message,
                                                        std::string failure) {
    managedContext_->perform([this, predicate = std::move(predicate), message = std::move(message),
                              failure = std::move(failure)] {
        auto request = LocalScrapperFileInfoEntity::fetchRequest();
        request.predicate = predicate;
        auto rows = fetchEntities<LocalScrapperFileInfoEntity>(request, failure);
        if (!rows) return;
        // The paths are read before the batch delete removes the rows. Each removal goes to a
        // background queue with its own copy of the path, so file work does not hold up the
        // context.
        for (const auto& row : *rows)
            if (auto copy = copyToRemove(*row))
                DispatchQueue::global()->async([copy = *copy] { removeFile(copy); });
        executeBatch(LocalScrapperFileInfoEntity::batchDeleteRequest(request), message, failure);
    });
}

// The subquery starts from the movie with this id and yields the key of the record it points to,
// which is then matched against the record's pk.
void LocalDBManager::deleteLocalScrapperFileInfosLocalMovieInfoID(const UUID& id) {
    // The side-file movie holds the key of this one-to-one link.
    deleteLinkedLocalScrapperFileInfos(
        NSPredicate::sql(R"({self}.pk IN (SELECT "localScrapperFileInfo" FROM "LocalMovieInfoEntity" )"
                         R"(WHERE "id" = ?))",
                         {toSQL(id)}),
        "LocalScrapperFileInfo deleted by local movie info id: ",
        "Could not delete LocalScrapperFileInfo by local movie info id ");
}

void LocalDBManager::deleteLocalScrapperFileInfosLocalTVInfoID(const UUID& id) {
    // Here the link is followed from the record's side, by relation name and table, so no
    // handwritten SQL is needed; the season and episode deletes do the same.
    deleteLinkedLocalScrapperFileInfos(relatedRowWithID({{"localTVInfo", "LocalTVInfoEntity"}}, id),
                                       "LocalScrapperFileInfo deleted by local tv info id: ",
                                       "Could not delete LocalScrapperFileInfo by local tv info id ");
}

void LocalDBManager::deleteLocalScrapperFileInfosLocalTVSeasonInfoID(const UUID& id) {
    deleteLinkedLocalScrapperFileInfos(relatedRowWithID({{"localTVSeasonInfo", "LocalTVSeasonInfoEntity"}}, id),
                                       "LocalScrapperFileInfo deleted by local tv season info id: ",
                                       "Could not delete LocalScrapperFileInfo by local tv season info id ");
}

void LocalDBManager::deleteLocalScrapperFileInfosLocalTVEpisodeInfoID(const UUID& id) {
    deleteLinkedLocalScrapperFileInfos(
        relatedRowWithID({{"localTVEpisodeInfo", "LocalTVEpisodeInfoEntity"}}, id),
        "LocalScrapperFileInfo deleted by local tv episode info id: ",
        "Could not delete LocalScrapperFileInfo by local tv episode info id ");
}

// Checks each stored path on the context's queue, collects the ids whose file is gone and hands
// them on in one list.
void LocalDBManager::removeMissingLocalScrapperFileInfos() {
    managedContext_->perform([this] {
        auto rows = fetchEntities<LocalScrapperFileInfoEntity>(LocalScrapperFileInfoEntity::fetchRequest(),
                                                               "Could not fetch all LocalScrapperFileInfoEntities ");
        if (!rows) return;
        // Local sources outside Documents: their records hold the user's absolute paths.
        std::map<std::string, std::string> outsideFolders;
        // A source enters the map only if it is Local, has an id and a path, and has no path
        // relative to Documents. The key is the UUID string, which the loop below looks up.
        if (auto sources = managedContext_->fetchAs<FileSourceEntity>(FileSourceEntity::fetchRequest()))
            for (const auto& source : *sources)
                if (source->id() && source->providerType().value_or("") == "Local" &&
                    !source->relativePathForDocumentsSandBox() && source->path())
                    outsideFolders[source->id()->uuidString()] = *source->path();
        auto& files = FileManager::defaultManager();
        std::vector<UUID> missing;
        for (const auto& row : *rows) {
            auto id = row->id();
            auto stored = row->localPath();
            // Without an id the record could not be named for deletion, and without a path there
            // is nothing to check, so it stays.
            if (!id || !stored) continue;
            // This view points into a string held by outsideFolders, so the map must not change
            // while the loop runs. It stays empty for remote records and for Local ones whose
            // source is not in the map.
            std::optional<std::string_view> outside;
            if (isLocalRecord(*row) && row->fileSourceID())
                if (auto found = outsideFolders.find(row->fileSourceID()->uuidString()); found != outsideFolders.end())
                    outside = found->second;
            auto path = sideFileAbsolutePath(*stored, outside);
            // A path that resolves to nothing counts as missing, just like one where no file
            // exists.
            if (path.empty() || !files.fileExists(path)) missing.push_back(*id);
        }
        // The delete queues its own block on the context, so it runs after this one. An empty list
        // is not passed on, which spares a fetch and a batch delete with no ids.
        if (!missing.empty()) deleteLocalScrapperFileInfos(missing);
    });
}
