// Reads of media items as records: by id, title, file source and path; ids, counts and the
// light path rows of scanning; the snapshots of cloud sync.

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/CoreData/ContextSelect.h"

#include <set>

namespace {

using E = MediaItemEntity;

NSFetchRequest mediaItemRequest(NSPredicate predicate) {
    auto request = E::fetchRequest();
    request.predicate = std::move(predicate);
    return request;
}

NSFetchRequest pathRowsRequest(NSPredicate predicate, std::vector<std::string> properties) {
    auto request = mediaItemRequest(std::move(predicate));
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = std::move(properties);
    request.returnsDistinctResults = true;
    return request;
}

std::optional<MediaItem> mediaItemOf(NSManagedObject& row) {
    return MediaItem::fromEntity(EntityRows::mediaItem(static_cast<E&>(row)));
}

std::vector<SQLValue> sqlList(const std::vector<UUID>& ids) {
    std::vector<SQLValue> list;
    for (const auto& id : ids) list.push_back(toSQL(id));
    return list;
}

// Items that take part in cloud sync: of a file source that is not a Local one.
NSPredicate syncable(std::vector<NSPredicate> own = {}) {
    own.push_back(NSPredicate::isNotNull("fileSourceID"));
    own.push_back(NSPredicate::notEqual("fileSourceProviderType", std::string("Local")));
    return NSPredicate::andPredicate(std::move(own));
}

template <class T>
Result<std::vector<T>> convertedRows(const Result<std::vector<NSDictionaryRow>>& rows,
                                     const std::function<std::optional<T>(const NSDictionaryRow&)>& convert) {
    if (!rows) return rows.error();
    std::vector<T> out;
    for (const auto& row : *rows)
        if (auto value = convert(row)) out.push_back(std::move(*value));
    return out;
}

} // namespace

// ---- Ids and counts -------------------------------------------------------------

Result<std::vector<UUID>> LocalDBManager::getAllEnabledMovieTVMediaItemIds() {
    Result<std::vector<UUID>> result{std::vector<UUID>{}};
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<E>(
            mediaItemRequest(visible({NSPredicate::compare("type", NSComparison::notEqual, std::string("video"),
                                                           NSCaseInsensitive)})),
            "Could not getAllEnabledMovieTVMediaItemIds ");
        if (!rows) {
            result = rows.error();
            return;
        }
        // One file stands for each movie and each season of a show.
        std::set<std::string> seen;
        MediaItemEntityList kept;
        for (const auto& row : *rows) {
            std::string key;
            if (auto movie = row->movieInfo(); movie && movie->id())
                key = "Movie-" + movie->id()->uuidString();
            else if (auto show = row->tvInfo(); show && show->id())
                key = "TV-" + show->id()->uuidString() + "-" + std::to_string(row->seasonNumber());
            else
                continue;
            if (seen.insert(key).second) kept.push_back(row);
        }
        for (const auto& row : sortedNewestFileFirst(std::move(kept)))
            if (auto id = row->id()) result->push_back(*id);
    });
    return result;
}

Result<std::vector<UUID>> LocalDBManager::fetchAllMediaItemIds() {
    auto request = E::fetchRequest();
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"id"};
    request.returnsDistinctResults = true;
    return convertedRows<UUID>(fetchDictionaryRows(request, "Could not fetch all media item ids "),
                               [](const NSDictionaryRow& row) -> std::optional<UUID> {
                                   auto it = row.find("id");
                                   return it == row.end() ? std::nullopt : sqlUUID(it->second);
                               });
}

Result<int64_t> LocalDBManager::getAllEnabledMediaItemsCount() {
    return countRecords(mediaItemRequest(visible({NSPredicate::isNotNull("fileSourceID")})),
                        "Could not getAllEnabledMediaItemsCount: ");
}

Result<std::vector<MediaItem>> LocalDBManager::fetchScrapeFailedMediaItems() {
    return fetchRecords<MediaItem>(mediaItemRequest(NSPredicate::equal("isScrapedFailed", true)),
                                   "Could not fetch scrape failed media items ", mediaItemOf);
}

// ---- By file source and path ----------------------------------------------------

Result<std::optional<MediaItem>> LocalDBManager::fetchMediaItemAtPath(const std::optional<UUID>& fileSourceID,
                                                                      const std::string& path) {
    // Without a source id only an item of no source matches: an item of any other source with
    // the same path is another file.
    auto source = fileSourceID ? NSPredicate::equal("fileSourceID", *fileSourceID) : NSPredicate::isNull("fileSourceID");
    return fetchFirstRecord<MediaItem>(mediaItemRequest(NSPredicate::andPredicate({source, NSPredicate::equal("path", path)})),
                                       "Could not fetch MediaItem by file source and path ", mediaItemOf);
}

Result<std::vector<MediaItem>> LocalDBManager::fetchMediaItemsSubPath(const UUID& fileSourceID,
                                                                      const std::string& subPath) {
    return fetchRecords<MediaItem>(
        mediaItemRequest(NSPredicate::andPredicate(
            {NSPredicate::equal("fileSourceID", fileSourceID),
             NSPredicate::compare("path", NSComparison::contains, subPath)})),
        "Could not fetch MediaItem by file source and sub path ", mediaItemOf);
}

Result<std::optional<MediaItem>> LocalDBManager::fetchLocalMediaItem(const FileSource& fileSource,
                                                                     const std::string& path) {
    using Item = std::optional<MediaItem>;
    if (fileSource.providerType != FileSourceProviderType::Local || !fileSource.relativePathForDocumentsSandBox)
        return Item{};
    // The part below the source's folder survives a move of the container.
    const std::string& folder = *fileSource.relativePathForDocumentsSandBox;
    auto key = trailingPath(path, folder);
    if (!key || key->empty()) return Item{};
    auto candidates = fetchMediaItemsSubPath(fileSource.id, *key);
    if (!candidates) return candidates.error();
    for (auto& candidate : *candidates)
        if (trailingPath(candidate.path, folder) == key) return Item(std::move(candidate));
    return Item{};
}

Result<std::vector<MediaItemWithPath>> LocalDBManager::fetchMediaItemsWithPath(
    const UUID& fileSourceID, const std::optional<std::string>& realPathFolder,
    const std::optional<std::string>& pathSuffix) {
    std::vector<NSPredicate> parts{NSPredicate::equal("fileSourceID", fileSourceID)};
    if (realPathFolder) parts.push_back(NSPredicate::inFolder("realPath", *realPathFolder));
    // A suffix narrows the rows whether or not a prefix is given.
    if (pathSuffix) parts.push_back(NSPredicate::compare("path", NSComparison::endsWith, *pathSuffix));
    // A refresh reads every row of a large source: one plain statement on the source's index,
    // stepped straight into the records. The id is unique, so a distinct pass would drop
    // nothing that the records keep (a row without id gives none).
    const std::string failureText = "Could not fetch MediaItemWithPath by file source id ";
    Result<std::vector<MediaItemWithPath>> result{std::vector<MediaItemWithPath>{}};
    managedContext_->performAndWait([&] {
        const auto* items = managedContext_->model().entity(E::entityName);
        if (!items) {
            result = logged(NSError("LocalDBManager", 1, {{"NSLocalizedDescription", "no MediaItem entity"}}),
                            failureText);
            return;
        }
        auto where = NSPredicate::andPredicate(std::move(parts)).compile(*items, "t");
        if (!where) {
            result = logged(where.error(), failureText);
            return;
        }
        std::vector<MediaItemWithPath> rows;
        auto status = selectEach(*managedContext_,
                                 "SELECT t.id, t.path, t.realPath, t.isEnable FROM " + quoted(items->name) +
                                     " t WHERE " + where->sql + " ORDER BY t.pk",
                                 where->params, [&](SQLiteStatement& s) {
                                     // Read in place: each text is copied once, into the record.
                                     auto idText = s.columnText(0);
                                     auto path = s.columnText(1);
                                     auto realPath = s.columnText(2);
                                     if (!idText || !path || !realPath) return true;
                                     auto id = UUID::fromString(*idText);
                                     if (!id) return true;
                                     MediaItemWithPath& row = rows.emplace_back();
                                     row.id = *id;
                                     row.fileSourceID = fileSourceID;
                                     row.path = *path;
                                     row.realPath = *realPath;
                                     SQLValue enabled = s.column(3);
                                     if (auto n = std::get_if<int64_t>(&enabled); n && (*n == 0 || *n == 1))
                                         row.isEnable = *n == 1;
                                     return true;
                                 });
        if (status)
            result = logged(*status, failureText);
        else
            result = std::move(rows);
    });
    return result;
}

Result<std::vector<MediaItemWithPath>> LocalDBManager::getMediaItemIdWithPathBy(const UUID& fileSourceID,
                                                                                const std::string& prefixPath) {
    auto request = pathRowsRequest(
        NSPredicate::andPredicate({NSPredicate::equal("fileSourceID", fileSourceID),
                                   NSPredicate::compare("realPath", NSComparison::beginsWith, prefixPath,
                                                        NSCaseInsensitive)}),
        {"id", "fileSourceID", "path", "realPath", "seasonNumber"});
    return convertedRows<MediaItemWithPath>(
        fetchDictionaryRows(request, "Could not getMediaItemIdWithPathBy by file source id and prefix path "),
        [](const NSDictionaryRow& row) { return MediaItemWithPath::fromDictionary(row); });
}

Result<std::vector<LocalDBManager::PlayedPath>> LocalDBManager::fetchPlayedMediaItems(const UUID& fileSourceID) {
    auto request = pathRowsRequest(
        NSPredicate::andPredicate({NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::isNotNull("path"),
                                   NSPredicate::compare("progress", NSComparison::greater, 0.0001)}),
        {"path", "progress"});
    return convertedRows<PlayedPath>(fetchDictionaryRows(request, "Could not fetch MediaItems by file source id "),
                                     [](const NSDictionaryRow& row) -> std::optional<PlayedPath> {
                                         auto path = row.find("path");
                                         if (path == row.end()) return std::nullopt;
                                         auto progress = row.find("progress");
                                         return PlayedPath{sqlText(path->second).value_or(""),
                                                           progress == row.end() ? 0.0 : sqlDouble(progress->second)};
                                     });
}

// ---- By title -------------------------------------------------------------------

namespace {

// Records of the rows a list gives, converted inside the same block.
Result<std::vector<MediaItem>> recordsOf(NSManagedObjectContext& context,
                                         const std::function<LocalDBManager::MediaItemEntities()>& list) {
    Result<std::vector<MediaItem>> result{std::vector<MediaItem>{}};
    context.performAndWait([&] {
        auto rows = list();
        if (!rows)
            result = rows.error();
        else
            result = mediaItems(*rows);
    });
    return result;
}

} // namespace

Result<std::vector<MediaItem>> LocalDBManager::fetchMediaItemsMovieID(const UUID& movieID) {
    return recordsOf(*managedContext_, [&] { return fetchMediaItemEntitiesMovieID(movieID, true); });
}

Result<std::vector<MediaItem>> LocalDBManager::fetchMediaItemsCollectionID(const UUID& collectionID) {
    return recordsOf(*managedContext_, [&] { return fetchMediaItemEntitiesCollectionID(collectionID, true); });
}

Result<std::vector<MediaItem>> LocalDBManager::fetchMediaItemsTVID(const UUID& tvID,
                                                                   std::optional<int64_t> seasonNumber,
                                                                   std::optional<int64_t> episodeNumber) {
    return recordsOf(*managedContext_,
                     [&] { return fetchMediaItemEntitiesTVID(tvID, seasonNumber, episodeNumber, true); });
}

// ---- Cloud-sync snapshots ---------------------------------------------------------

Result<int64_t> LocalDBManager::getAllCouldSyncMediaItemsCount() {
    return countRecords(mediaItemRequest(syncable()), "Could not getAllCouldSyncMediaItemsCount, ");
}

Result<LocalDBManager::CloudSyncPage> LocalDBManager::fetchCloudSyncMediaItems(size_t page, size_t pageSize) {
    // Pages follow the id, so that they neither overlap nor skip while nothing changes; the
    // number of rows read, not of records made, tells the last page.
    auto request = mediaItemRequest(syncable());
    request.sortDescriptors = {{"id", true}};
    request.fetchOffset = page * pageSize;
    request.fetchLimit = pageSize;
    Result<CloudSyncPage> result{CloudSyncPage{}};
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<E>(request, "Could not paging fetch media item entities ");
        if (!rows) {
            result = rows.error();
            return;
        }
        result->fetchedRows = rows->size();
        result->isLastPage = rows->size() < pageSize;
        for (const auto& item : mediaItems(*rows)) result->items.push_back(CloudSyncMediaItem::fromMediaItem(item));
    });
    return result;
}

namespace {

std::optional<CloudSyncMediaItem> cloudSyncOf(NSManagedObject& row) {
    return CloudSyncMediaItem::fromEntity(EntityRows::mediaItem(static_cast<MediaItemEntity&>(row)));
}

} // namespace

Result<std::vector<CloudSyncMediaItem>> LocalDBManager::fetchCloudSyncMediaItemsFileSourceID(const UUID& fileSourceID) {
    auto items = fetchRecords<CloudSyncMediaItem>(
        mediaItemRequest(syncable({NSPredicate::equal("fileSourceID", fileSourceID)})),
        "Could not fetch MediaItem by file source Id ", cloudSyncOf);
    if (!items) return items;
    std::erase_if(*items, [](const CloudSyncMediaItem& item) {
        return !item.fileSourceID || item.fileSourceProviderType == FileSourceProviderType::Local;
    });
    return items;
}

Result<std::vector<CloudSyncMediaItem>> LocalDBManager::fetchCloudSyncMediaItemsIDs(const std::vector<UUID>& ids) {
    return fetchRecords<CloudSyncMediaItem>(mediaItemRequest(syncable({NSPredicate::in("id", sqlList(ids))})),
                                            "Could not fetch MediaItem by id list ", cloudSyncOf);
}

Result<std::vector<CloudSyncMediaItem>>
LocalDBManager::fetchCloudSyncMediaItemsPaths(const UUID& fileSourceID, const std::vector<std::string>& paths) {
    std::vector<SQLValue> list(paths.begin(), paths.end());
    return fetchRecords<CloudSyncMediaItem>(
        mediaItemRequest(syncable({NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::in("path", list)})),
        "Could not fetch MediaItem by file source Id ", cloudSyncOf);
}

Result<std::optional<CloudSyncMediaItem>> LocalDBManager::fetchCloudSyncMediaItem(const UUID& id) {
    return fetchFirstRecord<CloudSyncMediaItem>(mediaItemRequest(syncable({NSPredicate::equal("id", id)})),
                                                "Could not fetch MediaItem by id ", cloudSyncOf);
}

Result<std::optional<MediaItemForCloudSyncValidate>> LocalDBManager::fetchMediaItemForCloudSyncValidate(const UUID& id) {
    auto request = pathRowsRequest(NSPredicate::equal("id", id),
                                   {"id", "updateDate", "metadataUpdateDate", "progress", "watched", "isEnable"});
    auto rows = fetchDictionaryRows(request, "Could not get MediaItemForCloudSyncValidate for cloud sync ");
    if (!rows) return rows.error();
    using Snapshot = std::optional<MediaItemForCloudSyncValidate>;
    for (const auto& row : *rows) {
        auto get = [&](const char* key) { auto it = row.find(key); return it == row.end() ? SQLValue{} : it->second; };
        auto rowID = sqlUUID(get("id"));
        if (!rowID) continue;
        MediaItemForCloudSyncValidate v;
        v.id = *rowID;
        v.updateDate = sqlDate(get("updateDate"));
        v.metadataUpdateDate = sqlDate(get("metadataUpdateDate"));
        if (!isNull(get("progress"))) v.progress = sqlDouble(get("progress"));
        v.watched = sqlBool(get("watched"));
        v.isEnable = sqlBool(get("isEnable"));
        return Snapshot(v);
    }
    return Snapshot{};
}
