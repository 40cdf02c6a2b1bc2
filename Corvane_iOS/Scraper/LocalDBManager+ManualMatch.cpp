// A library item matched by hand to a show, a movie or nothing: the row and its titles written,
// saved, pushed, and the match reported to the scrape server by the file's content hash.

#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"

#include <algorithm>
#include <set>

namespace {

std::optional<int64_t> presentNumber(int64_t number) {
    if (number < 0) return std::nullopt;
    return number;
}

} // namespace

void LocalDBManager::reportMatch(const MediaItem& item, bool isPrivate, int64_t tmdbID, bool isTV,
                                 std::optional<int64_t> season, std::optional<int64_t> episode) {
    // The user's choice of what a file is leaves the device only for drive files outside
    // privacy folders, and only while the setting allows it.
    if (isPrivate || !CXSettings::reportManualMatches()) return;
    if (!item.contentHash || !item.fileSourceProviderType) return;
    auto code = hashScrapeProviderType(*item.fileSourceProviderType);
    if (!code) return;
    if (item.fileSourceID && item.fileSourceProviderType) {
        auto inFolder = isInPrivacyFolder(*item.fileSourceProviderType, *item.fileSourceID, item.realPath);
        if (!inFolder || *inFolder) return;
    }
    ScrapperServerApiV2::shared()->updateMediaHashScrape(*item.contentHash, item.fileName.value_or("NA"), *code, tmdbID,
                                                         isTV, season, episode);
}

void LocalDBManager::removeSeasonLeftBy(MediaItemEntity& row) {
    auto show = row.tvInfo();
    if (!show) return;
    auto season = firstSeasonEntity(show->seasons(), row);
    if (!season || !show->id()) return;
    auto files = fetchMediaItemEntitiesTVID(*show->id(), row.seasonNumber(), std::nullopt, false);
    if (files && files->size() == 1 && files->front()->id() == row.id())
        managedContext_->deleteObject(season);
}

void LocalDBManager::applyTVMatch(const UUID& id, const TMDBTVInfo& tvInfo, int64_t seasonNumber,
                                  int64_t episodeNumber, bool updateHashScrape, bool mergeCloudUpload,
                                  MatchCompletion completion) {
    managedContext_->perform(
        [this, id, tvInfo, seasonNumber, episodeNumber, updateHashScrape, mergeCloudUpload, completion] {
            auto found = fetchMediaItemEntity(id, false);
            if (!found || !*found) return completion(std::nullopt);
            auto row = *found;

            if (auto show = row->tvInfo(); show && show->tmdbID() == tvInfo.id) {
                if (auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row))) {
                    // The show it already has: a rescrape of that show, with the numbers given.
                    auto info = MediaItemTVInfo::fromTmdbTV(tvInfo);
                    if (seasonNumber >= 0) item->seasonNumber = seasonNumber;
                    if (episodeNumber >= 0) item->episodeNumber = episodeNumber;
                    row->setIsScrapedFailed(false);
                    auto tile = updateMediaItem(*item, info);
                    if (!tile || !*tile) return completion(std::nullopt);
                    if (updateHashScrape)
                        reportMatch(*item, row->isPrivacy(), info.tmdbID, true, presentNumber(seasonNumber),
                                    presentNumber(episodeNumber));
                    return completion(**tile);
                }
            }

            const TMDBTVSeasonsInfo* chosen = nullptr;
            if (tvInfo.allSeasons)
                for (const auto& season : *tvInfo.allSeasons)
                    if (season.seasonNumber == seasonNumber) {
                        chosen = &season;
                        break;
                    }
            // A season the show does not list: nothing is written, nothing stays pending.
            if (!chosen) return completion(std::nullopt);

            auto fail = [&] {
                managedContext_->rollback();
                completion(std::nullopt);
            };
            row->setIsScrapedFailed(false);
            removeSeasonLeftBy(*row);
            TMDBTVInfo withSeason = tvInfo;
            withSeason.currentSeason = *chosen;
            auto info = MediaItemTVInfo::fromTmdbTV(withSeason);
            const Date now = Date::now();
            row->setType(std::string("TV"));
            row->setMovieInfo(nullptr);
            row->setMetadataUpdateDate(now);
            row->setUpdateDate(now);
            row->setSeasonNumber(seasonNumber);
            row->setEpisodeNumber(episodeNumber);
            row->setRelatedTmdbTVID(tvInfo.id);

            auto stored = fetchTVInfoEntity(info.tmdbID);
            if (!stored) return fail();
            if (auto show = *stored) {
                row->setTvInfo(show);
                if (info.seasonInfoList && !info.seasonInfoList->empty()) {
                    auto seasons = fetchOrInsertSeasonEntities(*info.seasonInfoList, false);
                    if (!seasons) return fail();
                    std::set<int64_t> had;
                    for (const auto& season : show->seasons())
                        had.insert(season->tmdbID());
                    for (const auto& season : *seasons)
                        if (!had.contains(season->tmdbID())) show->addSeasonsObject(season);
                }
            } else {
                auto added = managedContext_->insertNew<TVInfoEntity>();
                added->fill(info);
                if (attachShowMetadata(*added, info, false)) return fail();
                row->setTvInfo(added);
                if (attachWaitingVideoItems(added)) return fail();
            }

            auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
            auto tile = displayMediaItem(*row, true, MediaType::TVEpisode);
            const bool isPrivate = row->isPrivacy();
            if (!coreDataStack_->saveContext()) return fail();
            deleteAllUselessScrapeInfo();
            if (item) {
                updateMediaItemToCloud(*item, mergeCloudUpload);
                if (updateHashScrape)
                    reportMatch(*item, isPrivate, tvInfo.id, true, presentNumber(seasonNumber),
                                presentNumber(episodeNumber));
            }
            completion(tile);
        });
}

void LocalDBManager::applyMovieMatch(const UUID& id, const TMDBMovieInfo& movieInfo, bool updateHashScrape,
                                     MatchCompletion completion) {
    managedContext_->perform([this, id, movieInfo, updateHashScrape, completion] {
        auto found = fetchMediaItemEntity(id, false);
        if (!found || !*found) return completion(std::nullopt);
        auto row = *found;

        if (auto movie = row->movieInfo(); movie && movie->tmdbID() == movieInfo.id) {
            if (auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row))) {
                item->movieInfo = MediaItemMovieInfo::fromTmdbMovie(movieInfo);
                row->setIsScrapedFailed(false);
                auto tile = updateMediaItem(*item, std::nullopt);
                if (!tile || !*tile) return completion(std::nullopt);
                if (updateHashScrape) reportMatch(*item, row->isPrivacy(), movieInfo.id, false, {}, {});
                return completion(**tile);
            }
        }

        auto fail = [&] {
            managedContext_->rollback();
            completion(std::nullopt);
        };
        row->setIsScrapedFailed(false);
        removeSeasonLeftBy(*row);
        const Date now = Date::now();
        row->setType(std::string("Movie"));
        row->setTvInfo(nullptr);
        // A movie is no episode waiting for a show: a later show must not take it.
        row->setRelatedTmdbTVID(-1);
        row->setUpdateDate(now);
        row->setMetadataUpdateDate(now);

        auto info = MediaItemMovieInfo::fromTmdbMovie(movieInfo);
        auto stored = fetchMovieInfoEntity(info.tmdbID);
        if (!stored) return fail();
        if (auto movie = *stored) {
            row->setMovieInfo(movie);
        } else {
            auto added = managedContext_->insertNew<MovieInfoEntity>();
            added->fill(info);
            if (attachMovieMetadata(*added, info, false)) return fail();
            row->setMovieInfo(added);
        }

        auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
        auto tile = displayMediaItem(*row, true, MediaType::TV);
        const bool isPrivate = row->isPrivacy();
        if (!coreDataStack_->saveContext()) return fail();
        deleteAllUselessScrapeInfo();
        if (item) {
            updateMediaItemToCloud(*item, false);
            if (updateHashScrape) reportMatch(*item, isPrivate, movieInfo.id, false, {}, {});
        }
        completion(tile);
    });
}

void LocalDBManager::clearMatch(const UUID& id, MatchCompletion completion) {
    managedContext_->perform([this, id, completion] {
        auto found = fetchMediaItemEntity(id, false);
        if (!found || !*found) return completion(std::nullopt);
        auto row = *found;
        row->setIsScrapedFailed(false);
        removeSeasonLeftBy(*row);
        const Date now = Date::now();
        row->setType(std::string("Video"));
        row->setTvInfo(nullptr);
        row->setMovieInfo(nullptr);
        // A plain video waits for no show: a later show must not take it back.
        row->setRelatedTmdbTVID(-1);
        row->setUpdateDate(now);
        row->setMetadataUpdateDate(now);

        auto item = MediaItem::fromEntity(EntityRows::mediaItem(*row));
        auto tile = displayMediaItem(*row, true, MediaType::TV);
        if (!coreDataStack_->saveContext()) {
            managedContext_->rollback();
            return completion(std::nullopt);
        }
        deleteAllUselessScrapeInfo();
        if (item) updateMediaItemToCloud(*item, false);
        completion(tile);

        if (!item || !item->fileSourceID || !item->fileSourceProviderID) return;
        if (!beginDetachedWork()) return;
        SharedUtils::getAccessURLFor(
            item->fileSourceID, item->fileSourceProviderID, item->path, item->cloudDriveFileID,
            [this, item = *item](SharedUtils::LibraryItemAccess access) {
                if (access.url)
                    getThumbnailOperation(item, *access.url, access.webDavToken, access.googleToken);
                endDetachedWork();
            });
    });
}
