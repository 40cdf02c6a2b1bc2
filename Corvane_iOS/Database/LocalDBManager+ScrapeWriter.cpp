// Writes onto one stored item: a rescrape's metadata, its track choices, its return to the
// library, and the show that the files waiting for it take once it is stored.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <set>

namespace {

// Every save failure here becomes the same error domain and code 1, so only the text tells a
// caller which write went wrong.
NSError saveFailed(const std::string& what) {
    return NSError("LocalDBManager", 1, {{"NSLocalizedDescription", what}});
}

// An absent list and an empty one count as the same: neither brings anything to attach.
template <class Record> bool hasItems(const std::optional<std::vector<Record>>& list) {
    return list && !list->empty();
}

} // namespace

// Links a movie to its collection, genres and credits, in that order. With updateExisting the
// record replaces what is stored; without it only what the record brings is set. An error can
// return after the collection is already set, so the caller has to roll the context back, as
// updateMediaItem does through its fail helper.
std::optional<NSError> LocalDBManager::attachMovieMetadata(MovieInfoEntity& movie,
                                                           const MediaItemMovieInfo& record,
                                                           bool updateExisting) {
    if (record.collectionInfo) {
        auto collection = fetchOrInsertMovieCollectionEntity(*record.collectionInfo, updateExisting);
        if (!collection) return collection.error();
        movie.setCollection(*collection);
    } else if (updateExisting) {
        // On an update, a record without a collection takes the movie out of the one it was in;
        // otherwise the stored link stays.
        movie.setCollection(nullptr);
    }
    std::vector<std::shared_ptr<GenresInfoEntity>> genres;
    if (hasItems(record.genresInfoList)) {
        auto list = fetchOrInsertGenreEntities(*record.genresInfoList, updateExisting);
        if (!list) return list.error();
        genres = std::move(*list);
    }
    std::vector<std::shared_ptr<CreditInfoEntity>> credits;
    if (hasItems(record.creditInfoList)) {
        // The movie's present credits are handed in, so this has to run before setCredits replaces
        // them.
        auto list = fetchOrInsertCreditEntities(*record.creditInfoList, updateExisting, movie.credits());
        if (!list) return list.error();
        credits = std::move(*list);
    }
    // An update writes empty lists too: a rescrape that brings no genres clears the stored ones.
    // Without updateExisting an empty list changes nothing.
    if (updateExisting || !genres.empty()) movie.setGenres(genres);
    if (updateExisting || !credits.empty()) movie.setCredits(credits);
    return std::nullopt;
}

// The counterpart of attachMovieMetadata for a show. All three lookups come before the first
// setter, so an early error return leaves the show's own links as they were.
std::optional<NSError> LocalDBManager::attachShowMetadata(TVInfoEntity& show, const MediaItemTVInfo& record,
                                                          bool updateExisting) {
    std::vector<std::shared_ptr<CreditInfoEntity>> credits;
    if (hasItems(record.creditInfoList)) {
        auto list = fetchOrInsertCreditEntities(*record.creditInfoList, updateExisting, show.credits());
        if (!list) return list.error();
        credits = std::move(*list);
    }
    std::vector<std::shared_ptr<GenresInfoEntity>> genres;
    if (hasItems(record.genresInfoList)) {
        auto list = fetchOrInsertGenreEntities(*record.genresInfoList, updateExisting);
        if (!list) return list.error();
        genres = std::move(*list);
    }
    std::vector<std::shared_ptr<TVSeasonInfoEntity>> seasons;
    if (hasItems(record.seasonInfoList)) {
        auto list = fetchOrInsertSeasonEntities(*record.seasonInfoList, updateExisting);
        if (!list) return list.error();
        seasons = std::move(*list);
        // A rescrape that brings fewer seasons never drops one: the stored ones it leaves out
        // follow the ones it brings.
        std::set<int64_t> brought;
        // The ids of the new seasons are gathered first, so that a stored season with the same id
        // is not added a second time.
        for (const auto& season : seasons)
            brought.insert(season->tmdbID());
        // insert reports true only for an id not seen before. With stored seasons 11, 12 and 13
        // and a record bringing 12 and 14, the list becomes 12, 14, 11, 13.
        if (updateExisting)
            for (const auto& old : show.seasons())
                if (brought.insert(old->tmdbID()).second) seasons.push_back(old);
    }
    if (updateExisting || !credits.empty()) show.setCredits(credits);
    if (updateExisting || !genres.empty()) show.setGenres(genres);
    if (updateExisting || !seasons.empty()) show.setSeasons(seasons);
    return std::nullopt;
}

// Refreshes one stored item from a rescrape. An error means a fetch, an attach step or the save
// failed; an empty result means that the row or its file source is gone and nothing was written.
// The tile comes back only after a successful save.
Result<std::optional<DisplayMediaItem>>
LocalDBManager::updateMediaItem(const MediaItem& mediaItem, const std::optional<MediaItemTVInfo>& tvInfo) {
    using Tile = std::optional<DisplayMediaItem>;
    auto found = fetchMediaItemEntity(mediaItem.id, false);
    if (!found) return found.error();
    if (!*found) return Tile{};
    auto row = *found;

    Result<Tile> result{Tile{}};
    // Set only once the save has succeeded, so the cloud never gets a state that the local store
    // refused.
    std::optional<MediaItem> pushed;
    // The call waits for its body, which is why the body may capture locals by reference and fill
    // result and pushed.
    managedContext_->performAndWait([&] {
        // Any failure below gives up the whole write: nothing half-written stays pending for an
        // unrelated later save.
        auto fail = [&](NSError error) {
            managedContext_->rollback();
            result = std::move(error);
        };
        row->setUpdateDate(Date::now());
        // These numbers are written whichever branch follows. If the item has movie info but the
        // row has no movie, the branch changes nothing and the save stores just the date and the
        // two numbers.
        row->setEpisodeNumber(mediaItem.episodeNumber);
        row->setSeasonNumber(mediaItem.seasonNumber);
        // With neither kind of metadata the row falls back to a plain video and loses both title
        // links. If both are given, tvInfo wins: the last branch runs and clears the movie link.
        if (!tvInfo && !mediaItem.movieInfo) {
            row->setType(std::string("Video"));
            row->setMovieInfo(nullptr);
            row->setTvInfo(nullptr);
        } else if (!tvInfo) {
            // A row without a movie is not turned into one with none: the match writer attaches
            // titles, this only refreshes them.
            if (auto movie = row->movieInfo()) {
                row->setIsScrapedFailed(false);
                row->setType(std::string("Movie"));
                movie->update(*mediaItem.movieInfo);
                // Passing true makes the record authoritative, so genres, credits or a collection
                // it lacks are removed from the movie.
                if (auto error = attachMovieMetadata(*movie, *mediaItem.movieInfo, true)) return fail(*error);
                row->setTvInfo(nullptr);
            }
        } else if (auto show = row->tvInfo()) {
            row->setIsScrapedFailed(false);
            row->setType(std::string("TV"));
            show->update(*tvInfo);
            if (auto error = attachShowMetadata(*show, *tvInfo, true)) return fail(*error);
            // The other title link is dropped only after the show was attached, which keeps a row
            // from pointing at a movie and a show at once.
            row->setMovieInfo(nullptr);
        }

        // Built after all the edits, so the item carries the new values. If no item can be built
        // from the row, the save and the tile still go ahead and only the cloud update is left
        // out.
        auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
        if (auto sourceID = row->fileSourceID()) {
            auto source = fetchFileSource(*sourceID);
            // The edits are already pending at this point, so both a failed lookup and a missing
            // source have to roll back. They differ in the result: an error for the first, the
            // initial empty tile for the second.
            if (!source) return fail(source.error());
            // The source is gone (deleted meanwhile): its item is not written.
            if (!*source) return managedContext_->rollback();
            // Only the copy meant for the cloud takes the source's flag; the row keeps its own.
            if (item) item->isEnable = (*source)->isEnable;
        }
        auto tile = displayMediaItem(*row, true, MediaType::TV);
        if (!coreDataStack_->saveContext())
            return fail(saveFailed("Could not save the rescraped media item"));
        result = tile;
        pushed = item;
    });
    if (pushed) updateMediaItemToCloud(*pushed, false);
    return result;
}

// Joins an item to a show that is already stored. Only the tmdbID of the given record is used; its
// other fields are not written to the stored show. Without the row, the show or the row's file
// source, the result is empty and nothing changes.
Result<std::optional<DisplayMediaItem>> LocalDBManager::reuseStoredShow(const UUID& id, const MediaItemTVInfo& show,
                                                                         int64_t seasonNumber) {
    using Tile = std::optional<DisplayMediaItem>;
    Result<Tile> result{Tile{}};
    std::optional<MediaItem> pushed;
    managedContext_->performAndWait([&] {
        auto found = fetchMediaItemEntity(id, false);
        if (!found) {
            result = found.error();
            return;
        }
        auto stored = fetchTVInfoEntity(show.tmdbID);
        if (!stored) {
            result = stored.error();
            return;
        }
        if (!*found || !*stored) return;
        auto row = *found;
        // All lookups come before the first setter, so these exits can simply return. Only a
        // failed save further down needs a rollback. A row without a source id skips this check.
        if (auto sourceID = row->fileSourceID()) {
            auto source = fetchFileSource(*sourceID);
            if (!source) {
                result = source.error();
                return;
            }
            if (!*source) return;
        }
        // The row stays the same row: its id, its playlist and favourite entries and its cloud
        // record are kept, so one update reaches the other devices instead of a delete and an add.
        const Date now = Date::now();
        row->setType(std::string("TV"));
        row->setSeasonNumber(seasonNumber);
        // The id is kept beside the link itself; attachWaitingVideoItems searches by this same
        // field.
        row->setRelatedTmdbTVID(show.tmdbID);
        row->setTvInfo(*stored);
        row->setMovieInfo(nullptr);
        row->setIsScrapedFailed(false);
        row->setUpdateDate(now);
        row->setMetadataUpdateDate(now);
        auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
        auto tile = displayMediaItem(*row, true, MediaType::TV);
        if (!coreDataStack_->saveContext()) {
            managedContext_->rollback();
            result = saveFailed("Could not save the media item joined to its stored show");
            return;
        }
        result = tile;
        pushed = item;
    });
    if (pushed) updateMediaItemToCloud(*pushed, false);
    return result;
}

namespace {

// One write on one found row, saved; false when there is no row or the save failed.
template <class Write>
bool writeRow(LocalDBManager& manager, CoreDataStack& stack, const UUID& id, Write write) {
    // A failed fetch and a missing row both give false, so callers cannot tell them apart.
    auto found = manager.fetchMediaItemEntity(id, false);
    if (!found || !*found) return false;
    bool saved = false;
    manager.managedContext()->performAndWait([&] {
        (*found)->setUpdateDate(Date::now());
        // The caller's setters run between the date change and the save, so one save stores them
        // all.
        write(**found);
        saved = stack.saveContext();
    });
    return saved;
}

// An external choice by its location, an embedded one by its stream position, none as -1.
std::pair<std::optional<std::string>, int64_t> storedChoice(const std::optional<LastLoadSubtitle>& subtitle) {
    // No choice gives no path and -1, an external file gives its url and -1, and embedded stream 3
    // gives no path and 3. An embedded choice without an id also ends as -1, the same as no
    // choice.
    if (!subtitle) return {std::nullopt, -1};
    if (subtitle->isExternal) return {subtitle->url, -1};
    return {std::nullopt, subtitle->internalId.value_or(-1)};
}

} // namespace

bool LocalDBManager::updateLastAudioIndex(const UUID& id, int64_t index) {
    return writeRow(*this, *coreDataStack_, id, [&](MediaItemEntity& row) { row.setLastAudioIndex(index); });
}

bool LocalDBManager::updateLastMainSubtitle(const UUID& id, const std::optional<LastLoadSubtitle>& subtitle) {
    auto [path, index] = storedChoice(subtitle);
    return writeRow(*this, *coreDataStack_, id, [&](MediaItemEntity& row) {
        // Path and index are written together, so moving from an external file to an embedded
        // stream clears the old path, and the reverse resets the index to -1.
        row.setLastMainSubtitlePath(path);
        row.setLastMainSubtitleIndex(index);
    });
}

bool LocalDBManager::updateLastSecondSubtitle(const UUID& id,
                                              const std::optional<LastLoadSubtitle>& subtitle) {
    auto [path, index] = storedChoice(subtitle);
    return writeRow(*this, *coreDataStack_, id, [&](MediaItemEntity& row) {
        row.setLastSecondSubtitlePath(path);
        row.setLastSecondSubtitleIndex(index);
    });
}

// Returns the item only when this call switched it on. A missing row or one already enabled gives
// an empty result, with no save, cloud update or notification.
Result<std::optional<MediaItem>> LocalDBManager::enableMediaItem(const UUID& id) {
    Result<std::optional<MediaItem>> result{std::optional<MediaItem>{}};
    managedContext_->performAndWait([&] {
        auto found = fetchMediaItemEntity(id, false);
        if (!found) {
            result = found.error();
            return;
        }
        auto row = *found;
        if (!row || row->isEnable()) return;
        row->setUpdateDate(Date::now());
        row->setIsEnable(true);
        auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
        if (!coreDataStack_->saveContext()) {
            result = saveFailed("Could not save the enabled media item");
            return;
        }
        result = item;
    });
    // The error has to leave first, because the lines below read the value inside result.
    if (!result) return result;
    if (*result) updateMediaItemToCloud(**result, false);
    if (*result) NotificationCenter::defaultCenter()->post("kMediaItemUpdated");
    return result;
}

// Gives a stored item its new place while its id and title links stay. Unlike enableMediaItem it
// does not check for a change, so a call with the same location still saves, updates the cloud and
// posts.
Result<std::optional<MediaItem>> LocalDBManager::relocateMediaItem(const UUID& id,
                                                                   const FileLocation& location) {
    Result<std::optional<MediaItem>> result{std::optional<MediaItem>{}};
    managedContext_->performAndWait([&] {
        auto found = fetchMediaItemEntity(id, false);
        if (!found) {
            result = found.error();
            return;
        }
        auto row = *found;
        if (!row) return;
        row->setUpdateDate(Date::now());
        row->setPath(location.path);
        row->setRealPath(location.realPath);
        row->setFileName(location.fileName);
        row->setFileParent(location.fileParent);
        row->setFileUpdateDate(location.fileUpdateDate);
        // Found again where it now lies: shown, whatever hid it at the old place.
        row->setIsEnable(true);
        auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
        if (!coreDataStack_->saveContext()) {
            result = saveFailed("Could not save the moved media item");
            return;
        }
        result = item;
    });
    if (!result) return result;
    // Runs after the waited body and only for a saved item; observers are notified after the cloud
    // update was handed over.
    if (*result) updateMediaItemToCloud(**result, false);
    if (*result) NotificationCenter::defaultCenter()->post("kMediaItemUpdated");
    return result;
}

// Gives the show to items that carry its id but have no show yet. It changes rows without saving
// them, so the caller has to save the context afterwards. Zero counts as a real number: season 0,
// episode 0 qualifies, while -1 does not. Items that already have a show are left out, so a
// repeated call after the save finds only newly waiting ones.
std::optional<NSError> LocalDBManager::attachWaitingVideoItems(const std::shared_ptr<TVInfoEntity>& show) {
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("relatedTmdbTVID", show->tmdbID()),
         NSPredicate::compare("seasonNumber", NSComparison::greaterOrEqual, int64_t(0)),
         NSPredicate::compare("episodeNumber", NSComparison::greaterOrEqual, int64_t(0)),
         NSPredicate::isNull("tvInfo")});
    auto waiting =
        fetchEntities<MediaItemEntity>(request, "Could not update video media item with new tv entity ");
    if (!waiting) return waiting.error();
    // One timestamp is taken for the whole batch, so all items attached together carry the same
    // update date.
    const Date now = Date::now();
    for (const auto& item : *waiting) {
        item->setUpdateDate(now);
        item->setTvInfo(show);
        item->setType(std::string("TV"));
    }
    return std::nullopt;
}
