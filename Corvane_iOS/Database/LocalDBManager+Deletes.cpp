// Deleting library items, what follows a delete (the cloud records, playlist and favourite
// entries), and the removal of scraped records that nothing uses any more.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"

namespace {

// Deletes share one path: read the ids and cloud snapshots while the rows exist, delete the rows
// in one batch, queue the sweep for scraped records left without an owner, clear playlist and
// favourite entries, and push the deletion to the cloud. The order matters, since nothing can be
// read from a row once the batch has run. A failed batch stops the steps after it, so the cloud
// and the playlists keep what the store still has. Most overloads only build a predicate for
// deleteMediaItemRows; the one for a parent folder runs the whole path itself.
std::optional<CloudSyncMediaItem> snapshotOf(MediaItemEntity& row) {
    return CloudSyncMediaItem::fromEntity(EntityRows::mediaItem(row));
}

std::vector<SQLValue> idKeys(const std::vector<UUID>& ids) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    return keys;
}

} // namespace

// Deletes the rows that match the predicate and clears what hangs on them, but pushes nothing to
// the cloud; callers that need a push take their snapshots before calling. Returns false if either
// the read of the ids or the batch fails.
bool LocalDBManager::deleteMediaItemRows(const NSPredicate& predicate, const std::string& failureText) {
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = predicate;
    bool deleted = false;
    std::vector<UUID> removed;
    managedContext_->performAndWait([&] {
        // The ids first: what hangs on the items is removed by the items this delete removed.
        auto ids = request;
        // Set on a copy, because the original request goes to the batch delete below and must keep
        // its own result type. Only the id column is read, so no whole entities are loaded.
        ids.resultType = NSFetchRequestResultType::dictionaryResultType;
        ids.propertiesToFetch = {"id"};
        auto rows = fetchDictionaryRows(ids, "Could not fetch the ids of the media items to delete ");
        // Without the ids the playlist and favourite entries could not be found afterwards, so a
        // failed read gives up the delete as well.
        if (!rows) return;
        // A row whose id is absent or unreadable is still deleted by the batch; it just adds
        // nothing to the list for the clean-up.
        for (const auto& row : *rows)
            if (auto it = row.find("id"); it != row.end())
                if (auto id = sqlUUID(it->second)) removed.push_back(*id);
        deleted =
            executeBatch(MediaItemEntity::batchDeleteRequest(request), "Media items deleted: ", failureText)
                .ok();
    });
    if (!deleted) return false;
    // Has to follow the batch: the sweep looks for records whose count of media items is zero, and
    // before the delete these items would still be counted.
    deleteAllUselessScrapeInfo();
    removeEntriesOfDeletedItems(removed);
    return true;
}

void LocalDBManager::removeEntriesOfDeletedItems(const std::vector<UUID>& removedItemIDs) {
    // A delete that matched no rows leaves nothing to clear.
    if (removedItemIDs.empty()) return;
    removeMissingItemsFromPlaylists(removedItemIDs);
    // The list is captured by copy, because the queued block can run after this method has
    // returned and the caller's vector has gone.
    managedContext_->perform([this, removedItemIDs] { removeMissingFavoriteItems(removedItemIDs); });
}

// Deletes by id without a cloud push. That lets deleteMediaItem and deleteDisplayMediaItems call
// it and send their own snapshots without pushing twice. An id that matches no row is simply
// passed over.
bool LocalDBManager::deleteMediaItems(const std::vector<UUID>& ids) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    return deleteMediaItemRows(NSPredicate::in("id", keys),
                               "Could not delete MediaItems by document mediaItems id list ");
}

bool LocalDBManager::deleteMediaItem(const UUID& id, bool syncToCloud) {
    // Items of Local sources and of no source have no cloud record.
    auto request = MediaItemEntity::fetchRequest();
    // This predicate limits the snapshot only. The delete below goes by id alone, so a Local item
    // is deleted too, with an empty snapshot and therefore no push.
    request.predicate =
        NSPredicate::andPredicate({NSPredicate::equal("id", id), NSPredicate::isNotNull("fileSourceID"),
                                   NSPredicate::notEqual("fileSourceProviderType", std::string("Local"))});
    // Read before the delete, while the row is there. The result has two levels: the outer one is
    // empty when the fetch failed, the inner one when no row matched, and both are tested before
    // the push.
    auto snapshot = fetchFirstRecord<CloudSyncMediaItem>(
        request, "Could not fetch MediaItem by id ", [](NSManagedObject& row) {
            return CloudSyncMediaItem::fromEntity(EntityRows::mediaItem(static_cast<MediaItemEntity&>(row)));
        });
    bool deleted = deleteMediaItems(std::vector<UUID>{id});
    // Only what was deleted here is deleted in the cloud.
    if (deleted && syncToCloud && snapshot && *snapshot) deleteMediaItemsToCloud({**snapshot});
    return deleted;
}

// Deletes all items of one source. With fromCloud set, the deletion came from the cloud and is not
// sent back there.
bool LocalDBManager::deleteMediaItems(const UUID& fileSourceID, bool fromCloud) {
    // Only a deletion made here is sent on, so only then are the records read first.
    Result<std::vector<CloudSyncMediaItem>> snapshots{std::vector<CloudSyncMediaItem>{}};
    if (!fromCloud) snapshots = fetchCloudSyncMediaItemsFileSourceID(fileSourceID);
    bool deleted = deleteMediaItemRows(NSPredicate::equal("fileSourceID", fileSourceID),
                                       "Could not delete MediaItem by file source id ");
    // If the snapshots could not be read, the local delete still counts and an empty list is
    // pushed.
    if (deleted && !fromCloud) deleteMediaItemsToCloud(snapshots ? *snapshots : std::vector<CloudSyncMediaItem>{});
    return deleted;
}

// Deletes the files of one source by exact path; the same path under another source stays.
bool LocalDBManager::deleteMediaItems(const UUID& fileSourceID, const std::vector<std::string>& paths) {
    // Must come before the delete, as the cloud records are built from the rows that are about to
    // go.
    auto snapshots = fetchCloudSyncMediaItemsPaths(fileSourceID, paths);
    std::vector<SQLValue> keys;
    for (const auto& path : paths)
        keys.push_back(toSQL(path));
    bool deleted =
        deleteMediaItemRows(NSPredicate::andPredicate({NSPredicate::equal("fileSourceID", fileSourceID),
                                                       NSPredicate::in("path", keys)}),
                            "Could not delete MediaItems by document path list ");
    if (deleted) deleteMediaItemsToCloud(snapshots ? *snapshots : std::vector<CloudSyncMediaItem>{});
    return deleted;
}

// Deletes what lies in a folder of one source. The rows are chosen in one of two ways, by ids for
// Local items or by realPath, and the batch then runs on whichever predicate was set. Returns
// false when nothing could be chosen or the batch failed.
bool LocalDBManager::deleteMediaItems(const UUID& fileSourceID, const std::string& parentFolder,
                                      FileSourceProviderType providerType,
                                      const std::optional<std::string>& pathSuffix) {
    bool deleted = false;
    // Choosing, deleting and following up share one block, so no other work on this context can
    // change the rows between the read and the batch.
    managedContext_->performAndWait([&] {
        const auto ofSource = NSPredicate::equal("fileSourceID", fileSourceID);
        std::optional<NSPredicate> chosen;
        std::vector<CloudSyncMediaItem> snapshots;
        std::vector<UUID> removed;
        if (providerType == FileSourceProviderType::Local) {
            // Local items by their path below Documents, whole components only: the folder's
            // siblings that share its name's beginning stay.
            const std::string relative = trailingPath(parentFolder, "").value_or(parentFolder);
            // All rows of the source are loaded and compared in code, since the path below
            // Documents is worked out from the stored path and is not itself a column. For the
            // folder Films, a file at Films/a.mkv is chosen and one at Films 2/b.mkv stays.
            auto request = MediaItemEntity::fetchRequest();
            request.predicate = ofSource;
            auto rows = fetchEntities<MediaItemEntity>(
                request, "Could not delete MediaItems by file source id and parent folder ");
            std::vector<UUID> ids;
            if (rows)
                for (const auto& row : *rows)
                    if (auto id = row->id();
                        id && row->path() &&
                        isPathInFolder(trailingPath(*row->path(), "").value_or(""), relative))
                        ids.push_back(*id);
            // With no match, or after a failed read, the choice stays unset and the realPath
            // search below takes its turn.
            if (!ids.empty())
                chosen = NSPredicate::andPredicate({ofSource, NSPredicate::in("id", idKeys(ids))});
            // No snapshots are collected on this way, so the push after the batch gets an empty
            // list for these Local items.
            removed = ids;
        }
        if (!chosen) {
            // A path suffix, when given, narrows the folder further: both conditions and the
            // source must match.
            std::vector<NSPredicate> where{ofSource, pathInFolderPredicate("realPath", parentFolder)};
            if (pathSuffix)
                where.push_back(NSPredicate::compare("path", NSComparison::endsWith, *pathSuffix));
            chosen = NSPredicate::andPredicate(std::move(where));
            auto request = MediaItemEntity::fetchRequest();
            request.predicate = *chosen;
            // Whole entities are read here, not just ids, because a cloud snapshot needs the other
            // fields as well.
            auto rows = fetchEntities<MediaItemEntity>(
                request, "Could not delete MediaItems by file source id and parent folder ");
            // A failed read clears the choice, so nothing is deleted: otherwise rows would go with
            // no record of what to remove from the cloud and the playlists.
            if (!rows)
                chosen.reset();
            else
                for (const auto& row : *rows) {
                    if (auto id = row->id()) removed.push_back(*id);
                    if (auto snapshot = snapshotOf(*row)) snapshots.push_back(std::move(*snapshot));
                }
        }
        if (chosen) {
            auto request = MediaItemEntity::fetchRequest();
            request.predicate = *chosen;
            deleted = executeBatch(MediaItemEntity::batchDeleteRequest(request),
                                   "[LocalDBManager Media items deleted by parent folder: ",
                                   "Could not delete MediaItems by file source id and parent folder ")
                          .ok();
            if (deleted) {
                // The ids are already in hand, so the follow-up steps are called directly and
                // deleteMediaItemRows, which would read them again, is not used.
                deleteAllUselessScrapeInfo();
                deleteMediaItemsToCloud(snapshots);
                removeEntriesOfDeletedItems(removed);
            }
        }
    });
    return deleted;
}

// Deletes the files behind tiles. One tile can stand for many files, so each is first resolved to
// rows, then all rows are deleted in a single batch.
bool LocalDBManager::deleteDisplayMediaItems(const std::vector<DisplayMediaItem>& tiles) {
    bool deleted = false;
    managedContext_->performAndWait([&] {
        std::vector<UUID> ids;
        MediaItemEntityList found;
        // Gathers ids and rows side by side, skipping a row without an id. A failed fetch adds
        // nothing, and the remaining tiles are still handled.
        auto take = [&](const MediaItemEntities& rows) {
            if (!rows) return;
            for (const auto& row : *rows)
                if (auto id = row->id()) {
                    ids.push_back(*id);
                    found.push_back(row);
                }
        };
        // Gives null both when the fetch failed and when the row is gone, so callers need one test
        // only.
        auto ownRow = [&](const DisplayMediaItem& tile) -> std::shared_ptr<MediaItemEntity> {
            auto row = fetchMediaItemEntity(tile.mediaItemID, false);
            return row ? *row : nullptr;
        };
        auto imageIDs = [](const MediaItemEntity& row) {
            std::vector<UUID> list;
            for (const auto& image : row.localImagesList())
                if (auto id = image->id()) list.push_back(*id);
            return list;
        };
        for (const auto& tile : tiles) {
            switch (tile.type) {
            case MediaType::MovieCollection:
                if (tile.movieCollectionID)
                    take(fetchMediaItemEntitiesCollectionID(*tile.movieCollectionID, false));
                break;
            case MediaType::Movie:
                // A movie tile is resolved in three steps: by movie id, which takes every file of
                // the movie; else by the side-file movie of its own row; else the single row
                // alone.
                if (tile.movieID) {
                    take(fetchMediaItemEntitiesMovieID(*tile.movieID, false));
                } else if (auto row = ownRow(tile)) {
                    auto sideMovie = row->localMovieInfo();
                    if (auto sideID = sideMovie ? sideMovie->id() : std::nullopt) {
                        // Matched through side files only: every file of that side-file movie.
                        take(fetchMediaItemEntitiesNfoMovieID(*sideID));
                        deleteLocalScrapperFileInfosLocalMovieInfoID(*sideID);
                        if (auto images = imageIDs(*row); !images.empty())
                            deleteLocalScrapperFileInfos(images);
                    } else {
                        take(MediaItemEntities(MediaItemEntityList{row}));
                    }
                }
                break;
            case MediaType::TV:
            case MediaType::TVSeason:
            case MediaType::TVEpisode:
                // A negative number means unset. Season 2 with episode -1 takes all of season 2,
                // season 2 with episode 5 takes that episode's files, and season -1 takes the
                // whole show whatever the episode says, because an episode counts only under a
                // season. Season 0 is a real season.
                if (tile.tvID) {
                    std::optional<int64_t> season, episode;
                    if (tile.seasonNumber >= 0) season = tile.seasonNumber;
                    if (season && tile.episodeNumber >= 0) episode = tile.episodeNumber;
                    take(fetchMediaItemEntitiesTVID(*tile.tvID, season, episode, false));
                } else if (auto row = ownRow(tile)) {
                    auto sideShow = row->localTVInfo();
                    if (auto sideID = sideShow ? sideShow->id() : std::nullopt) {
                        // Kept in a variable because the rows are needed twice: for the delete,
                        // and below to find their season, episode and image records.
                        auto rows = fetchMediaItemEntitiesNfoTVID(*sideID);
                        take(rows);
                        deleteLocalScrapperFileInfosLocalTVInfoID(*sideID);
                        std::vector<UUID> images;
                        // After a failed fetch this loops over an empty list, so only the show's
                        // own side-file records are removed.
                        for (const auto& r : rows ? *rows : MediaItemEntityList{}) {
                            if (auto s = r->localTVSeasonInfo(); s && s->id())
                                deleteLocalScrapperFileInfosLocalTVSeasonInfoID(*s->id());
                            if (auto e = r->localTVEpisodeInfo(); e && e->id())
                                deleteLocalScrapperFileInfosLocalTVEpisodeInfoID(*e->id());
                            auto own = imageIDs(*r);
                            images.insert(images.end(), own.begin(), own.end());
                        }
                        if (!images.empty()) deleteLocalScrapperFileInfos(images);
                    } else {
                        take(MediaItemEntities(MediaItemEntityList{row}));
                    }
                }
                break;
            case MediaType::Video:
                // A plain video has no title shared with other files, so only its own row goes.
                if (auto row = ownRow(tile)) take(MediaItemEntities(MediaItemEntityList{row}));
                break;
            }
        }
        std::vector<CloudSyncMediaItem> snapshots;
        // Converted while the rows still exist. Rows without a source or from a Local source are
        // left out, as deleteMediaItem does too.
        for (const auto& row : found)
            if (auto snapshot = snapshotOf(*row);
                snapshot && snapshot->fileSourceID &&
                snapshot->fileSourceProviderType != FileSourceProviderType::Local)
                snapshots.push_back(std::move(*snapshot));
        // This overload also runs the sweep and clears the playlists, but pushes nothing, which
        // leaves the one push to the line below.
        deleted = deleteMediaItems(ids);
        // The cloud forgets only what was deleted here.
        if (deleted) deleteMediaItemsToCloud(snapshots);
    });
    return deleted;
}

void LocalDBManager::deleteAllUselessScrapeInfo() {
    // Queued on the context, so callers do not wait for the sweep and learn nothing of its result.
    managedContext_->perform([this] {
        struct Step {
            NSBatchDeleteRequest request;
            const char* message;
        };
        // Takes the request by value and gives it the predicate that tells an unused record.
        auto orphans = [](NSFetchRequest request, NSPredicate predicate) {
            request.predicate = std::move(predicate);
            return NSBatchDeleteRequest(request);
        };
        using P = NSPredicate;
        // Owners first, then what they held, so that one run frees a whole title. Seasons,
        // episodes and credits go before persons: a credit left behind would keep its person.
        const Step steps[] = {
            {orphans(MovieInfoEntity::fetchRequest(), P::count("mediaItems", NSComparison::equal, 0)),
             "Movie deleted: "},
            {orphans(TVInfoEntity::fetchRequest(), P::count("mediaItems", NSComparison::equal, 0)),
             "TV deleted: "},
            {orphans(MovieCollectionInfoEntity::fetchRequest(), P::count("movies", NSComparison::equal, 0)),
             "Movie Collection deleted: "},
            {orphans(GenresInfoEntity::fetchRequest(),
                     P::andPredicate({P::count("tvs", NSComparison::equal, 0),
                                      P::count("movies", NSComparison::equal, 0)})),
             "Genres deleted: "},
            {orphans(TVSeasonInfoEntity::fetchRequest(), P::isNull("tv")), "Season deleted: "},
            {orphans(TVEpisodeInfoEntity::fetchRequest(), P::isNull("season")), "Episode deleted: "},
            {orphans(CreditInfoEntity::fetchRequest(),
                     P::andPredicate({P::isNull("movie"), P::isNull("tv"),
                                      P::count("tvSeason", NSComparison::equal, 0),
                                      P::count("tvEpisode", NSComparison::equal, 0)})),
             "Credit deleted: "},
            {orphans(PersonInfoEntity::fetchRequest(), P::count("credits", NSComparison::equal, 0)),
             "Person deleted: "},
        };
        // When a show loses its last file, the show goes first, then its seasons have no show, its
        // episodes no season, its credits no owner and its persons no credit. Each step relies on
        // the ones before, so a failure stops the run; what is left still matches these predicates
        // the next time.
        for (const auto& step : steps)
            if (!executeBatch(step.request, step.message, "Could not delete all useless scrape info "))
                return;
        // Batch deletes act on the store and bypass objects already loaded, so the context is
        // refreshed to stop it serving deleted records and old relationships.
        managedContext_->refreshAllObjects();
    });
}

// Finds an item by path among those with no source only; a source's file with the same path is not
// returned. A failed fetch shows in the outer result, a path without an item in the empty inner
// value.
Result<std::optional<MediaItem>> LocalDBManager::fetchMediaItemWithoutFileSource(const std::string& path) {
    auto request = MediaItemEntity::fetchRequest();
    request.predicate =
        NSPredicate::andPredicate({NSPredicate::isNull("fileSourceID"), NSPredicate::equal("path", path)});
    return fetchFirstRecord<MediaItem>(
        request, "Could not fetch MediaItem Without FileSource by path ", [](NSManagedObject& row) {
            return MediaItem::fromEntity(EntityRows::mediaItem(static_cast<MediaItemEntity&>(row)));
        });
}
