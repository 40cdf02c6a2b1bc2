// Play state of library items: progress, watched marks, the recently played row and the facts
// that only playback reveals; a finished episode brings its show's next one forward.

#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {

// Records how far library items were played and keeps the rows, the recently played list and the
// cloud in step with it. Progress writes and removals from the recently played row are batch
// updates keyed by item id, while other changes edit single rows on managedContext_ and save
// through coreDataStack_. Marking a tile and asking which marks its menu offers both rest on
// tileFileEntities, which resolves the tile to its file rows. A write that finishes items also
// queues the search for the show's next episode. Cloud updates follow only after the local write
// succeeded; positions reported during playback and media facts are not pushed from here.
constexpr double kFinished = 1.0;
// A next episode never played gets just enough progress to show in the recently played row.
constexpr double kNextEpisodeStart = 1e-7;

// A failed read gives the same empty list as a read without rows, and a row without an id is left
// out.
std::vector<UUID> idsOf(const LocalDBManager::MediaItemEntities& rows) {
    std::vector<UUID> ids;
    if (rows)
        for (const auto& row : *rows)
            if (auto id = row->id()) ids.push_back(*id);
    return ids;
}

// Date, progress and watched mark go into one request, so no row can end up with a new progress
// beside an old mark.
auto progressUpdate(const std::vector<UUID>& ids, double stored, bool watched) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    auto request = MediaItemEntity::batchUpdateRequest();
    request.predicate = NSPredicate::in("id", keys);
    request.propertiesToUpdate = {{"updateDate", toSQL(Date::now())},
                                  {"progress", toSQL(stored)},
                                  {"watched", toSQL(watched)}};
    return request;
}

} // namespace

// Only the last id is followed to a next episode, so marking a whole season brings one episode
// forward, not one per file. Items without a show end that search early. The result is false only
// when the local batch update fails.
bool LocalDBManager::updateMediaItemsProgress(const std::vector<UUID>& ids, double progress) {
    // The limit itself does not finish an item: 0.95 is stored as 0.95 and left unwatched, while
    // 0.96 is stored as 1.0 and marked watched.
    const double stored = progress > 0.95 ? kFinished : progress;
    auto request = progressUpdate(ids, stored, stored == kFinished);
    if (!executeBatch(request, "Media items progress updated: ", "Could not update MediaItems by progress "))
        return false;

    // Pushed from here, not from another queue: the hand-over keeps the order of the writes.
    updateMediaItemsToCloudBy(ids);
    // The finished state decides, not the caller's literal: 0.97 finishes an episode as 1.0 does.
    if (stored == kFinished && !ids.empty())
        managedContext_->perform([this, last = ids.back()] { updateNextTVEpisodeProgress(last); });
    return true;
}

// Stores a position while the item is still playing. It neither pushes to the cloud nor looks for
// a next episode, both of which belong to updateMediaItemsProgress.
bool LocalDBManager::updateMediaItemsPlayingProgress(const std::vector<UUID>& ids, double progress) {
    // The cap keeps a running item from counting as finished: 0.99 becomes 0.95, which is below
    // kFinished, and -0.2 becomes 0.
    const double stored = std::clamp(progress, 0.0, 0.95);
    // Playing a watched item again clears its watched mark.
    auto request = progressUpdate(ids, stored, false);
    return executeBatch(request, "Media items playing progress updated: ",
                        "Could not update MediaItems by playing progress ")
        .ok();
}

// Takes the first of the later episodes whose progress is below 1.0. With episode 4 at 1.0 and
// episode 5 at 0.4 after a finished episode 3, episode 5 is chosen. When every later episode is
// finished, nothing is changed or posted.
void LocalDBManager::updateNextTVEpisodeProgress(const UUID& afterMediaItemID) {
    auto finished = fetchMediaItemEntity(afterMediaItemID, false);
    if (!finished || !*finished) return;
    auto show = (*finished)->tvInfo();
    auto showID = show ? show->id() : std::nullopt;
    if (!showID) return;
    // Season and episode stay open so that the search can pass from the end of one season into the
    // next.
    auto episodes = fetchMediaItemEntitiesTVID(*showID, std::nullopt, std::nullopt, false);
    if (!episodes) return;
    std::shared_ptr<MediaItemEntity> next;
    for (const auto& row : laterEpisodeEntities(*episodes, **finished))
        if (row->progress() < kFinished) {
            next = row;
            break;
        }
    // The id is needed for the cloud update at the end, so a row without one is not touched at
    // all.
    if (!next || !next->id()) return;
    next->setUpdateDate(Date::now());
    // A position already reached is kept: 0.4 stays 0.4 and only the date moves.
    if (next->progress() == 0) next->setProgress(kNextEpisodeStart);
    next->setWatched(false);
    // Without a save there is nothing new to show, so neither the notification nor the cloud
    // update goes out.
    if (!coreDataStack_->saveContext()) return;
    DispatchQueue::main()->async([] {
        NotificationCenter::defaultCenter()->post("kRecentlyPlayedUpdated", nullptr,
                                                  {{"isUpdateNextTVEpisodeProgress", true}});
    });
    updateMediaItemsToCloudBy({*next->id()});
}

// Ids are appended to tmdbIDs, which the caller passes in empty. The returned rows can be a failed
// read, so they have to be tested before use. For shows and seasons the ids come from the show's
// stored season lists rather than from the rows.
LocalDBManager::MediaItemEntities LocalDBManager::tileFileEntities(const DisplayMediaItem& tile,
                                                                   std::vector<int64_t>& tmdbIDs) {
    MediaItemEntities rows = std::vector<std::shared_ptr<MediaItemEntity>>{};
    MediaType kind = tile.type;
    // An episode without a show id or a movie without a movie id is looked up by its own media
    // item id instead. This also guards the episode and movie cases below, which dereference those
    // ids without a test.
    if ((kind == MediaType::TVEpisode && !tile.tvID) || (kind == MediaType::Movie && !tile.movieID))
        kind = MediaType::Video;
    switch (kind) {
    case MediaType::TV:
    case MediaType::TVSeason: {
        if (!tile.tvID) break;
        // A negative season number stands for the whole show, so -1 sets no filter, while 0 and
        // above select that one season.
        std::optional<int64_t> season =
            tile.seasonNumber >= 0 ? std::optional<int64_t>(tile.seasonNumber) : std::nullopt;
        rows = fetchMediaItemEntitiesTVID(*tile.tvID, season, std::nullopt, true);
        auto show = fetchTVInfo(tile.tvID);
        if (show && *show && (*show)->seasonInfoList)
            for (const auto& s : *(*show)->seasonInfoList) {
                if (season && s.seasonNumber != *season) continue;
                if (s.episodeInfoList)
                    for (const auto& e : *s.episodeInfoList)
                        tmdbIDs.push_back(e.tmdbID);
            }
        break;
    }
    case MediaType::MovieCollection: {
        if (!tile.movieCollectionID) break;
        rows = fetchMediaItemEntitiesCollectionID(*tile.movieCollectionID, true);
        // The movie relation is read from live entities, which has to happen on the context's own
        // queue.
        managedContext_->performAndWait([&] {
            if (rows)
                for (const auto& row : *rows)
                    if (auto movie = row->movieInfo()) tmdbIDs.push_back(movie->tmdbID());
        });
        break;
    }
    case MediaType::TVEpisode: {
        rows = fetchMediaItemEntitiesTVID(*tile.tvID, tile.seasonNumber, tile.episodeNumber, true);
        auto show = fetchTVInfo(tile.tvID);
        if (show && *show && (*show)->seasonInfoList)
            for (const auto& s : *(*show)->seasonInfoList)
                if (s.seasonNumber == tile.seasonNumber) {
                    // Both loops stop at their first match, so an episode tile adds at most one
                    // id.
                    if (s.episodeInfoList)
                        for (const auto& e : *s.episodeInfoList)
                            if (e.episodeNumber == tile.episodeNumber) {
                                tmdbIDs.push_back(e.tmdbID);
                                break;
                            }
                    break;
                }
        break;
    }
    case MediaType::Movie:
        rows = fetchMediaItemEntitiesMovieID(*tile.movieID, true);
        if (tile.movieTmdbID) tmdbIDs.push_back(*tile.movieTmdbID);
        break;
    case MediaType::Video: {
        auto row = fetchMediaItemEntity(tile.mediaItemID, false);
        // Here a failed look-up and a missing row both end as an empty list, not as an error.
        rows = std::vector<std::shared_ptr<MediaItemEntity>>{};
        if (row && *row) rows->push_back(*row);
        break;
    }
    }
    return rows;
}

// Writes 1.0 or 0.0 to every file the tile stands for. Because the write goes through
// updateMediaItemsProgress, marking as watched also brings the next episode forward.
bool LocalDBManager::setWatched(const DisplayMediaItem& tile, bool watched) {
    std::vector<int64_t> tmdbIDs;
    auto ids = idsOf(tileFileEntities(tile, tmdbIDs));
    // When no row was found for a plain video, the tile's own id is still tried.
    if (tile.type == MediaType::Video && ids.empty()) ids = {tile.mediaItemID};
    if (!updateMediaItemsProgress(ids, watched ? kFinished : 0.0)) return false;
    // Trakt is told only after the local write went through, so a failed write does not leave it
    // ahead of the library.
    SharedUtils::syncTraktWatchedStatus(watched, tile.type, tmdbIDs);
    return true;
}

// The two marks are independent and a tile can offer both. One watched file beside an unplayed one
// gives both, as does a single file stopped at 0.3; a single unplayed file offers only the watched
// mark.
LocalDBManager::WatchMarks LocalDBManager::watchMarksOf(const DisplayMediaItem& tile) {
    std::vector<int64_t> tmdbIDs;
    auto rows = tileFileEntities(tile, tmdbIDs);
    // Both marks when the files cannot be read: a menu never hides the way out of a state.
    if (!rows || rows->empty()) return {true, true};
    WatchMarks marks{false, false};
    managedContext_->performAndWait([&] {
        for (const auto& row : *rows) {
            if (!row->watched()) marks.canMarkWatched = true;
            if (row->watched() || row->progress() > 0) marks.canMarkUnwatched = true;
        }
    });
    return marks;
}

// Hides the items from the row without touching their progress or watched mark. Only each tile's
// own media item id is used, so a tile is not expanded to its other files.
// markDisplayableInRecently sets the flag again.
bool LocalDBManager::removeFromRecentlyPlayed(const std::vector<DisplayMediaItem>& tiles) {
    std::vector<UUID> ids;
    std::vector<SQLValue> keys;
    for (const auto& tile : tiles) {
        ids.push_back(tile.mediaItemID);
        keys.push_back(toSQL(tile.mediaItemID));
    }
    auto request = MediaItemEntity::batchUpdateRequest();
    request.predicate = NSPredicate::in("id", keys);
    request.propertiesToUpdate = {{"updateDate", toSQL(Date::now())},
                                  {"displayableInRecently", toSQL(false)}};
    if (!executeBatch(request, "Media items displayableInRecently updated: ",
                      "Could not update MediaItems by displayableInRecently "))
        return false;
    updateMediaItemsToCloudBy(ids);
    return true;
}

// Returns before the work is done, since the block is only queued; the id is captured by value for
// that reason.
void LocalDBManager::markDisplayableInRecently(const UUID& id) {
    managedContext_->perform([this, id] {
        auto row = fetchMediaItemEntity(id, false);
        // An item that is already shown is left alone, which spares a save, a new date and a cloud
        // update.
        if (!row || !*row || (*row)->displayableInRecently()) return;
        (*row)->setUpdateDate(Date::now());
        (*row)->setDisplayableInRecently(true);
        auto item = MediaItem::fromEntity(EntityRows::mediaItem(**row));
        // The save comes first in the test, so a row that does not read as an item is still stored
        // and only its cloud update is skipped.
        if (!coreDataStack_->saveContext() || !item) return;
        updateMediaItemToCloud(*item, false);
    });
}

namespace {
// With 1800.0 stored, a reported 1800.4 changes nothing and 1802.0 replaces it. A difference of
// exactly 1.0 is still no change.
constexpr double kDurationTolerance = 1.0;
} // namespace

// Returns false when the row is gone, when it has no local info to fill, or when the save fails.
bool LocalDBManager::updatePlaybackMediaInfo(const UUID& id, int64_t width, int64_t height, double duration,
                                             bool isHDR, bool isDolbyVision) {
    auto row = fetchMediaItemEntity(id, false);
    if (!row || !*row) return false;
    bool saved = false;
    managedContext_->performAndWait([&] {
        auto info = (*row)->localInfo();
        if (!info) return;
        // A known size is kept: playback only fills the gap.
        if ((info->width() == 0 || info->height() == 0) && width >= 1 && height >= 1) {
            // Size and label are set together, so the label matches the stored width and height.
            info->setWidth(width);
            info->setHeight(height);
            info->setResolution(videoResolutionLabel(double(width), double(height)));
        }
        // The length is the playing file's: a file replaced under the same name by a longer or
        // shorter one must not keep the first length seen. Engines differ by a fraction of a
        // second on one file, which is no change.
        if (duration > 0 && std::abs(info->duration() - duration) > kDurationTolerance) info->setDuration(duration);
        // Unlike the size, both flags are overwritten by each playback.
        info->setIsHDR(isHDR);
        info->setIsDolbyVision(isDolbyVision);
        saved = coreDataStack_->saveContext();
    });
    return saved;
}
