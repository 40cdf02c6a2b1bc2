// The record behind a detail page, gathered in one store call.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/SideFileRecordChoice.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/RelatedRowPredicates.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

#include <algorithm>

namespace {

// A tile is turned into a detail record by a builder chosen by its type, with all reads inside one
// block on the context. The builders fill the record in place and return early when something is
// missing, so it can come back with little more than its type. Several files of one movie or
// episode become one entry that lists its versions. A show takes the longest path: its record,
// side-file data laid over it, its visible files, the season to open on, and last the episodes
// rebuilt from that season's files. An item without a source id counts as a copy kept in the app.
bool isLocalCopy(const MediaItem& item) { return !item.fileSourceID; }

// Folds `item` into the entry at `at`: the entry lists every version once, in the order the
// files came, and a file kept in the app itself represents the group before a source's file.
// On a detail page opened from recently played, the played file represents its group.
void mergeVersion(std::vector<MediaItem>& entries, size_t at, MediaItem item, const DisplayMediaItem* playedTile) {
    // A copy, because the entry may be overwritten below while the old representative is still
    // needed for the comparison and for the first version list.
    const MediaItem previous = entries[at];
    MediaItem& entry = entries[at];
    // Replaces the representative but carries the version list over, as the incoming item would
    // bring its own.
    auto takeOver = [&] {
        auto sources = previous.relatedMediaItemSources;
        entry = item;
        entry.relatedMediaItemSources = std::move(sources);
    };
    // Collections pass no tile, so this rule applies to shows only.
    if (playedTile && playedTile->isRecentlyPlayItem && item.id == playedTile->mediaItemID) takeOver();
    bool localTakesOver = isLocalCopy(item) && !isLocalCopy(previous);
    if (!entry.relatedMediaItemSources.empty()) {
        if (localTakesOver) takeOver();
        entry.relatedMediaItemSources.push_back(MediaItemSource::fromMediaItem(item));
    } else {
        if (localTakesOver) entry = item;
        // The list is first written when a second version arrives, so a lone file has none. With A
        // from a source, B kept in the app and C from a source, the first merge gives B with the
        // list A, B, and the second keeps B with A, B, C.
        entry.relatedMediaItemSources = {MediaItemSource::fromMediaItem(previous), MediaItemSource::fromMediaItem(item)};
    }
}

// The side-file record decides when the item asks for local data, or names no source and the
// setting prefers local data.
bool usesLocal(const MediaItemEntity& entity, bool images) {
    // Texts and images are asked about separately, so a show can take its texts from one place and
    // its artwork from the other.
    return sideFileRecordsApply(entity.scrapperInfoType(), entity.type(), images);
}

// Plain assignment: a value the side-file record lacks replaces the one already there. Seasons and
// images are not touched here.
void applyNfoShow(MediaItemTVInfo& tv, const LocalTVInfoRow& nfo) {
    tv.createDate = nfo.createDate;
    tv.updateDate = nfo.updateDate;
    tv.certification = nfo.certification;
    tv.name = nfo.name;
    tv.originalName = nfo.originalName;
    tv.overview = nfo.overview;
    tv.releaseDate = nfo.releaseDate;
    tv.tmdbID = nfo.tmdbID;
    tv.voteAverage = nfo.voteAverage;
    // Kept in a field of its own, so other genres on the record are not overwritten.
    tv.localNfoGenres = nfo.genres;
}

} // namespace

DisplayMediaItemDetail LocalDBManager::fetchDisplayMediaItemDetail(const DisplayMediaItem& tile) {
    DisplayMediaItemDetail detail;
    detail.type = tile.type;
    managedContext_->performAndWait([&] {
        switch (tile.type) {
        case MediaType::Video:
            detailOfVideo(tile, detail);
            break;
        case MediaType::Movie:
            detailOfMovie(tile, detail);
            break;
        case MediaType::MovieCollection:
            detailOfCollection(tile, detail);
            break;
        case MediaType::TV:
        case MediaType::TVSeason:
        case MediaType::TVEpisode:
            detailOfShow(tile, detail);
            break;
        }
    });
    return detail;
}

void LocalDBManager::detailOfVideo(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail) {
    auto item = fetchMediaItem(tile.mediaItemID, true);
    // A failed fetch and a missing item both leave the record with its type only.
    if (!item || !*item) return;
    // Both flags are read before the item is moved away below.
    detail.hasLocalScrapperInfo = (*item)->hasLocalScrapperInfo;
    detail.useLocalScrapperInfo = (*item)->useLocalScrapperInfo;
    detail.localMediaItem = std::move(**item);
}

// Picks the file to show for a movie: the tile's own file, else a copy kept in the app where the
// rule below allows it, else whatever the tile's item id finds. The third also serves tiles
// without a movie id.
void LocalDBManager::detailOfMovie(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail) {
    std::optional<MediaItem> chosen;
    if (tile.movieID) {
        auto read = fetchMediaItemsMovieID(*tile.movieID);
        // A failed read counts as no versions, which leads to the lookup by item id further down.
        std::vector<MediaItem> versions = read ? std::move(*read) : std::vector<MediaItem>{};
        auto own = std::find_if(versions.begin(), versions.end(),
                                [&](const MediaItem& v) { return v.id == tile.mediaItemID; });
        if (own != versions.end()) chosen = *own;
        // A copy kept in the app plays without the network; a recently played tile keeps the
        // file that was played.
        if (!tile.isRecentlyPlayItem && chosen && !isLocalCopy(*chosen)) {
            auto local = std::find_if(versions.begin(), versions.end(), isLocalCopy);
            if (local != versions.end()) chosen = *local;
        }
        // The versions are listed only if there is a choice, and the list includes the chosen file
        // itself.
        if (versions.size() >= 2 && chosen)
            for (const auto& version : versions)
                chosen->relatedMediaItemSources.push_back(MediaItemSource::fromMediaItem(version));
    }
    if (!chosen) {
        auto item = fetchMediaItem(tile.mediaItemID, true);
        if (item && *item) chosen = std::move(**item);
    }
    if (!chosen) return;
    detail.hasLocalScrapperInfo = chosen->hasLocalScrapperInfo;
    detail.useLocalScrapperInfo = chosen->useLocalScrapperInfo;
    detail.movieMediaItem = std::move(chosen);
}

void LocalDBManager::detailOfCollection(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail) {
    // Without an id or a stored record, the collection part stays unset.
    if (!tile.movieCollectionID) return;
    auto record = fetchMovieCollectionInfo(*tile.movieCollectionID);
    if (!record || !*record) return;
    auto rows = fetchMediaItemEntitiesCollectionID(*tile.movieCollectionID, true);
    std::vector<MediaItem> entries;
    for (auto& item : mediaItems(rows ? *rows : MediaItemEntityList{})) {
        // Three files of two movies become two entries, one of them with two versions. No tile is
        // passed, since a collection page has no played file to put first.
        if (auto same = indexOfSameMovie(entries, item))
            mergeVersion(entries, *same, std::move(item), nullptr);
        else
            entries.push_back(std::move(item));
    }
    // If no file was found, the record keeps the item list it was fetched with.
    if (!entries.empty()) (*record)->mediaItems = std::move(entries);
    detail.movieCollectionInfo = std::move(**record);
}

void LocalDBManager::detailOfShow(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail) {
    std::optional<MediaItemTVInfo> tv;
    if (tile.tvID) {
        auto read = fetchTVInfo(tile.tvID);
        if (read) tv = std::move(*read);
    }
    // The tile's own file decides whether side-file data applies. If it cannot be read, the steps
    // that need it are skipped and the stored show is used as it is.
    auto entityRead = fetchMediaItemEntity(tile.mediaItemID, false);
    std::shared_ptr<MediaItemEntity> entity = entityRead ? *entityRead : nullptr;

    std::optional<LocalTVInfoRow> nfo;
    // A side-file show without an id is ignored, because the id is needed below to fetch its
    // seasons and its files.
    if (entity && usesLocal(*entity, false))
        if (auto local = entity->localTVInfo(); local && local->id()) nfo = EntityRows::localTV(*local);
    if (nfo) {
        if (!tv) {
            tv = MediaItemTVInfo::fromLocalEntity(*nfo);
        } else {
            applyNfoShow(*tv, *nfo);
            // Side-file seasons only fill a list that is present but empty; stored seasons are
            // kept, and an unset list stays unset.
            if (tv->seasonInfoList && tv->seasonInfoList->empty()) {
                auto seasons = fetchLocalTVSeasonInfoEntities(*nfo->id);
                tv->seasonInfoList = seasons ? seasonInfos(*seasons) : std::vector<MediaItemTVSeasonInfo>{};
            }
        }
    }
    // Artwork comes after the texts and has its own test, so it can replace images even where the
    // texts were left alone.
    if (tv && entity && usesLocal(*entity, true)) {
        for (const auto& image : entity->localImagesList()) {
            std::string path = EntityRows::localScrapperFileInfo(*image).absoluteLocalPath();
            if (path.empty()) continue;
            URL url = URL::fileURLWithPath(path, false);
            // If several images share a type, the last one wins. A season's poster is passed over,
            // so it does not become the poster of the show.
            auto type = image->imageType();
            if (type == "logo")
                tv->logoImage = url;
            else if (type == "poster" && !sideFileIsSeasonArtwork(image->fileType(), image->fileName()))
                tv->posterImage = url;
            else if (type == "backdrop")
                tv->backdropImage = url;
        }
    }
    // Neither a stored show nor a side-file one: nothing but the type is returned.
    if (!tv) return;
    detail.currentSeasonNumber = tile.seasonNumber;
    detail.currentEpisodeNumber = tile.episodeNumber;

    // The episode count of the season the page opens on, from that season's own record.
    auto countEpisodes = [&](int64_t seasonNumber) {
        // Leaves the count as it is when the season or its episode list is unknown.
        if (!tv->seasonInfoList) return;
        if (const auto* season = firstSeason(*tv->seasonInfoList, seasonNumber); season && season->episodeInfoList)
            detail.currentSeasonTotalEpisodesCount = static_cast<int64_t>(season->episodeInfoList->size());
    };
    // Done here because the method may return below for lack of files, and the count should be set
    // by then. A tile without a season waits until the opening season is known.
    if (tile.seasonNumber >= 0) countEpisodes(tile.seasonNumber);

    NSFetchRequest request = MediaItemEntity::fetchRequest();
    auto visibleOnly = [](NSPredicate show) {
        return NSPredicate::andPredicate(
            {std::move(show), NSPredicate::equal("isEnable", true), NSPredicate::equal("isPrivacy", false)});
    };
    // A file's own numbers place it: an episode NFO's numbers were copied onto its file, and a file
    // without one keeps those of its name.
    request.sortDescriptors = {{"seasonNumber", true}, {"episodeNumber", true}, {"fileName", true}};
    // The stored show has precedence over the side-file show when choosing the files. Disabled and
    // private files are left out either way.
    if (tile.tvID)
        request.predicate = visibleOnly(relatedRowWithID({{"tvInfo", "TVInfoEntity"}}, *tile.tvID));
    else if (nfo)
        request.predicate = visibleOnly(relatedRowWithID({{"localTVInfo", "LocalTVInfoEntity"}}, *nfo->id));
    MediaItemEntityList rows;
    // Without a predicate the request would match every media item, so it is not run.
    if (request.predicate) {
        auto fetched = fetchEntities<MediaItemEntity>(
            request, "Could not fetch all enabled media item entities by tv id and season number ");
        // The show is stored in the detail only at the end, so a failed read leaves it unset.
        if (!fetched) return;
        rows = std::move(*fetched);
    }

    // Seasons with files, each once; an unset season (negative) is no season; specials last.
    std::vector<int64_t> seasonList;
    // Rows numbered -1, 0, 1, 1, 2 give 0, 1, 2 here. The sort then compares whether a number is
    // zero before the number itself, which gives 1, 2, 0.
    for (int64_t number : seasonNumbers(rows))
        if (number >= 0 && std::find(seasonList.begin(), seasonList.end(), number) == seasonList.end())
            seasonList.push_back(number);
    // Ordered here, not by the fetch: the specials (season 0) come last.
    std::sort(seasonList.begin(), seasonList.end(),
              [](int64_t a, int64_t b) { return std::pair(a == 0, a) < std::pair(b == 0, b); });
    // No file has a usable season number, so the page gets no show and no seasons.
    if (seasonList.empty()) return;

    // The first of the sorted list is a regular season if there is one; a show with specials only
    // opens on season 0.
    int64_t current = tile.seasonNumber >= 0 ? tile.seasonNumber : seasonList.front();
    if (tile.seasonNumber < 0) countEpisodes(current);

    std::vector<MediaItem> entries;
    for (auto& item : mediaItems(entitiesOfSeason(rows, current))) {
        // The tile is passed so that the file last played can represent its episode.
        if (auto same = indexOfSameEpisode(entries, item))
            mergeVersion(entries, *same, std::move(item), &tile);
        else
            entries.push_back(std::move(item));
    }

    // A copy of the known seasons, used to look up names and overviews while the new list is
    // built.
    std::vector<MediaItemTVSeasonInfo> lookup = tv->seasonInfoList.value_or(std::vector<MediaItemTVSeasonInfo>{});
    std::vector<MediaItemTVSeasonInfo> seasons;
    for (auto& entry : entries) {
        // One entry is enough to set a flag. This comes before the skip below, so files without an
        // episode number count as well.
        detail.hasLocalScrapperInfo = detail.hasLocalScrapperInfo || entry.hasLocalScrapperInfo;
        detail.useLocalScrapperInfo = detail.useLocalScrapperInfo || entry.useLocalScrapperInfo;
        if (entry.episodeNumber < 0) continue;
        const auto* known = firstSeason(lookup, entry.seasonNumber);
        MediaItemTVSeasonInfo season = known ? *known : MediaItemTVSeasonInfo::fromSeasonNumber(entry.seasonNumber);
        // Points into the season's own list and is copied into the episode before that list is
        // replaced further down.
        const MediaItemTVEpisodeInfo* knownEpisode =
            season.episodeInfoList ? firstEpisode(*season.episodeInfoList, entry.episodeNumber) : nullptr;
        MediaItemTVEpisodeInfo episode =
            knownEpisode ? *knownEpisode : MediaItemTVEpisodeInfo::fromEpisodeNumber(entry.episodeNumber);
        // The show's overview stands in for a missing season overview. A side-file season then
        // replaces both name and overview, whatever they held.
        if (!season.overview || season.overview->empty()) season.overview = tv->overview;
        if (entry.localTVSeasonInfo) {
            season.name = entry.localTVSeasonInfo->name;
            season.overview = entry.localTVSeasonInfo->overview;
        }
        if (entry.localTVEpisodeInfo) {
            episode.name = entry.localTVEpisodeInfo->name;
            episode.overview = entry.localTVEpisodeInfo->overview;
            episode.releaseDate = entry.localTVEpisodeInfo->releaseDate;
            episode.voteAverage = entry.localTVEpisodeInfo->voteAverage;
        }
        if (entry.localTVEpisodeThumb) episode.stillImage = entry.localTVEpisodeThumb;
        // The entry brings its version list along, so the episode offers all its files.
        episode.mediaItem = entry;
        if (auto at = indexOfSameSeason(seasons, season)) {
            if (seasons[*at].episodeInfoList) seasons[*at].episodeInfoList->push_back(std::move(episode));
        } else {
            // The known episode list gives way to a list of this one episode, so episodes without
            // a file drop out. Later files of the same season are appended to it.
            season.episodeInfoList = std::vector<MediaItemTVEpisodeInfo>{std::move(episode)};
            seasons.push_back(std::move(season));
        }
    }
    // Only episodes of the opening season remain here, while seasonNumberList below still names
    // every season with files. The count of episodes was taken from the full list before this
    // replaced it.
    tv->seasonInfoList = std::move(seasons);
    detail.tvInfo = std::move(tv);
    detail.seasonNumberList = std::move(seasonList);
}
