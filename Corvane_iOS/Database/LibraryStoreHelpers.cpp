/*
 * Reads library rows into tiles, records and comparison keys, looks up entries in lists, and
 * orders or thins lists of rows. Sorting works on positions instead of rows: sortMediaItemEntities
 * wraps the row readers in RowSortKeys, sortedRowPositions orders the indices, and the rows are
 * then copied out in that order. displayMediaItemKey retraces the tile building without making a
 * tile, so a change to the tile's rules has to be made there too. Nothing is kept between calls.
 */
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/SideFileRecordChoice.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <set>
#include <unordered_set>

std::optional<DisplayMediaItem> displayMediaItem(const MediaItemEntity& entity, bool groupIntoCollection,
                                                 MediaType tvDisplayType) {
    // Only the TV display type reads the row through showTile; seasons, episodes and other kinds
    // use the plain tile.
    return DisplayMediaItem::fromEntity(
        tvDisplayType == MediaType::TV ? EntityRows::showTile(entity) : EntityRows::tile(entity), groupIntoCollection,
        tvDisplayType);
}

std::optional<DisplayMediaItem> recentlyPlayedDisplayMediaItem(const MediaItemEntity& entity) {
    return DisplayMediaItem::fromRecentlyPlayedEntity(EntityRows::tile(entity));
}

// The key is settled in two rounds: side-file records first, which may change both kind and key,
// then the matched movie or show, which replaces the key when it has an id. Each early return of
// key hands back whatever the first round left.
std::optional<std::string> displayMediaItemKey(const MediaItemEntity& entity, bool groupIntoCollection,
                                               MediaType tvDisplayType) {
    // Follows DisplayMediaItem::fromEntity step by step, keeping only what moves compareString.
    auto id = entity.id();
    if (!id) return std::nullopt;
    // The file's own video key is the fallback for a row that no record with an id claims.
    std::string key = DisplayMediaItem::compareKey(MediaType::Video, *id);
    auto type = entity.type();
    // A missing type and a raw value the enum doesn't know both count as Video.
    MediaType kind = type ? MediaTypeFromRawValue(*type).value_or(MediaType::Video) : MediaType::Video;
    const bool localInfo = sideFileRecordsApply(entity.scrapperInfoType(), type, false);
    // Gives null when side-file records don't apply or the record has no id, so a non-null result
    // below can have its id dereferenced without another check.
    auto withId = [&](auto record) { return localInfo && record && record->id() ? record : nullptr; };
    auto localMovie = withId(entity.localMovieInfo());
    auto localShow = withId(entity.localTVInfo());
    auto localSeason = withId(entity.localTVSeasonInfo());
    auto localEpisode = withId(entity.localTVEpisodeInfo());
    // Setting the kind to Movie also opens the matched-movie step below for a row stored as a
    // plain video.
    if (localMovie) {
        kind = MediaType::Movie;
        key = DisplayMediaItem::compareKey(MediaType::Movie, *localMovie->id());
    }
    bool showApplies = false;
    if (localShow) {
        // Asks with the kind the side-file movie may just have set, so this step has to stay after
        // that one.
        showApplies = sideFileShowApplies(kind, localEpisode != nullptr);
        // Turning the kind to TV sends the row into the matched-show step instead of the
        // matched-movie step, even if a side-file movie was found before.
        if (showApplies && (kind == MediaType::Video || kind == MediaType::Movie)) kind = MediaType::TV;
    }
    // The row's own numbers are the starting point. Side-file corrections are written into these
    // two variables because the matched-show keys below use them as well.
    int64_t season = entity.seasonNumber(), episode = entity.episodeNumber();
    if (showApplies) {
        const UUID showID = *localShow->id();
        if (tvDisplayType == MediaType::TV || tvDisplayType == MediaType::TVSeason) episode = -1;
        switch (tvDisplayType) {
        case MediaType::TV:
            season = -1;
            key = DisplayMediaItem::compareKey(MediaType::TV, showID);
            break;
        case MediaType::TVSeason:
            // A negative side-file number leaves the row's own in place. With row season 1 and
            // side-file season 2 the key is for season 2; with side-file season -1 it stays season
            // 1.
            if (localSeason && localSeason->seasonNumber() >= 0) season = localSeason->seasonNumber();
            key = DisplayMediaItem::compareKey(MediaType::TVSeason, showID, season);
            break;
        case MediaType::TVEpisode:
            // Without a side-file episode the key stays that of the file or its side-file movie,
            // so files of one show aren't merged under a number nobody confirmed. Season and
            // episode are corrected separately: row 1x03 with side-file season -1 and episode 5
            // becomes 1x05.
            if (localEpisode) {
                if (localEpisode->seasonNumber() >= 0) season = localEpisode->seasonNumber();
                if (localEpisode->episodeNumber() >= 0) episode = localEpisode->episodeNumber();
                key = DisplayMediaItem::compareKey(MediaType::TVEpisode, showID, season, episode);
            }
            break;
        default:
            break;
        }
    }
    if (kind == MediaType::TV) {
        auto show = entity.tvInfo();
        auto showID = show ? show->id() : std::nullopt;
        // No matched show to name the title, so the key from the side files, or else the file's
        // own, stands.
        if (!showID) return key;
        switch (tvDisplayType) {
        case MediaType::TV: return DisplayMediaItem::compareKey(MediaType::TV, *showID);
        case MediaType::TVSeason: return DisplayMediaItem::compareKey(MediaType::TVSeason, *showID, season);
        case MediaType::TVEpisode:
            return DisplayMediaItem::compareKey(MediaType::TVEpisode, *showID, season, episode);
        default: return key;
        }
    }
    if (kind == MediaType::Movie) {
        auto movie = entity.movieInfo();
        auto movieID = movie ? movie->id() : std::nullopt;
        if (!movieID) return key;
        auto collection = movie->collection();
        // Counts the movies related to the collection, not the rows in the list at hand. A
        // collection holding one movie keeps that movie's key; from two on, its movies share the
        // collection's key.
        if (collection && collection->id() && groupIntoCollection && collection->movies().size() >= 2)
            return DisplayMediaItem::compareKey(MediaType::MovieCollection, *collection->id());
        return DisplayMediaItem::compareKey(MediaType::Movie, *movieID);
    }
    return key;
}

// The result can be shorter than the input, so positions in the two lists don't correspond.
std::vector<MediaItem> mediaItems(const MediaItemEntityList& entities) {
    std::vector<MediaItem> out;
    for (const auto& entity : entities)
        if (entity)
            if (auto item = MediaItem::fromEntity(EntityRows::mediaItem(*entity))) out.push_back(std::move(*item));
    return out;
}

std::vector<MediaItemTVSeasonInfo> seasonInfos(const std::vector<std::shared_ptr<LocalTVSeasonInfoEntity>>& entities) {
    std::vector<MediaItemTVSeasonInfo> out;
    for (const auto& entity : entities)
        if (entity)
            if (auto season = MediaItemTVSeasonInfo::fromLocalEntity(EntityRows::localTVSeason(*entity)))
                out.push_back(std::move(*season));
    return out;
}

// Numbers are neither sorted nor made unique: three files of season 1 give 1 three times.
std::vector<int64_t> seasonNumbers(const MediaItemEntityList& entities) {
    std::vector<int64_t> out;
    for (const auto& entity : entities)
        if (entity) out.push_back(entity->seasonNumber());
    return out;
}

void appendEpisodeTmdbIDs(const std::vector<MediaItemTVSeasonInfo>& seasons, std::vector<int64_t>& ids) {
    for (const auto& season : seasons)
        if (season.episodeInfoList)
            for (const auto& episode : *season.episodeInfoList) ids.push_back(episode.tmdbID);
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and isn't
// resized or reassigned.
const MediaItemTVSeasonInfo* firstSeason(const std::vector<MediaItemTVSeasonInfo>& seasons, int64_t seasonNumber) {
    auto it = std::find_if(seasons.begin(), seasons.end(),
                           [&](const auto& season) { return season.seasonNumber == seasonNumber; });
    return it == seasons.end() ? nullptr : &*it;
}

const MediaItemTVEpisodeInfo* firstEpisode(const std::vector<MediaItemTVEpisodeInfo>& episodes,
                                           int64_t episodeNumber) {
    auto it = std::find_if(episodes.begin(), episodes.end(),
                           [&](const auto& episode) { return episode.episodeNumber == episodeNumber; });
    return it == episodes.end() ? nullptr : &*it;
}

namespace {

// Scans from the front and stops at the first match, which is what gives the look-ups below their
// lowest index when entries repeat.
template <class List, class Match>
std::optional<size_t> indexWhere(const List& list, Match match) {
    for (size_t i = 0; i < list.size(); ++i)
        if (match(list[i])) return i;
    return std::nullopt;
}

} // namespace

std::optional<size_t> indexOfSameSeason(const std::vector<MediaItemTVSeasonInfo>& seasons,
                                        const MediaItemTVSeasonInfo& season) {
    return indexWhere(seasons, [&](const auto& s) { return s.seasonNumber == season.seasonNumber; });
}

// Comparing optionals makes two absent ids equal, so an item without a movie finds the first other
// item without one.
std::optional<size_t> indexOfSameMovie(const std::vector<MediaItem>& items, const MediaItem& item) {
    std::optional<UUID> movie = item.movieInfo ? std::optional<UUID>(item.movieInfo->id) : std::nullopt;
    return indexWhere(items, [&](const MediaItem& other) {
        std::optional<UUID> otherMovie = other.movieInfo ? std::optional<UUID>(other.movieInfo->id) : std::nullopt;
        return otherMovie == movie;
    });
}

// Only the two numbers are compared, not the show, so the list should hold episodes of a single
// show.
std::optional<size_t> indexOfSameEpisode(const std::vector<MediaItem>& items, const MediaItem& item) {
    return indexWhere(items, [&](const MediaItem& other) {
        return other.seasonNumber == item.seasonNumber && other.episodeNumber == item.episodeNumber;
    });
}

MediaItemEntityList entitiesOfSeason(const MediaItemEntityList& entities, int64_t seasonNumber) {
    MediaItemEntityList out;
    for (const auto& entity : entities)
        if (entity && entity->seasonNumber() == seasonNumber) out.push_back(entity);
    return out;
}

// For a row at 1x05, rows 1x06 and 2x01 are kept while 1x05 and 1x04 are dropped. The input order
// is kept, not sorted.
MediaItemEntityList laterEpisodeEntities(const MediaItemEntityList& entities, const MediaItemEntity& after) {
    MediaItemEntityList out;
    for (const auto& entity : entities) {
        if (!entity) continue;
        if (entity->seasonNumber() > after.seasonNumber() ||
            (entity->seasonNumber() == after.seasonNumber() && entity->episodeNumber() > after.episodeNumber()))
            out.push_back(entity);
    }
    return out;
}

std::shared_ptr<TVSeasonInfoEntity> firstSeasonEntity(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& seasons,
                                                      const MediaItemEntity& entity) {
    for (const auto& season : seasons)
        if (season && season->seasonNumber() == entity.seasonNumber()) return season;
    return nullptr;
}

// The row itself may be in the list, since its own year never differs. For a row with year 2019,
// another of its season with 2021 matches and one with 0 doesn't.
std::optional<size_t> indexOfSameSeasonOtherYear(const MediaItemEntityList& entities, const MediaItemEntity& entity) {
    return indexWhere(entities, [&](const auto& other) {
        return other && other->seasonNumber() == entity.seasonNumber() && other->tmdbSearchYear() > 0 &&
               other->tmdbSearchYear() != entity.tmdbSearchYear();
    });
}

// ---- Orders of row lists --------------------------------------------------------

namespace {

// A record without a date passes the question on to the next record, unlike entityRating, where
// the first record present decides.
std::optional<Date> entityReleaseDate(const MediaItemEntity& entity) {
    if (auto movie = entity.movieInfo())
        if (auto date = movie->releaseDate()) return date;
    if (auto show = entity.tvInfo())
        if (auto date = show->releaseDate()) return date;
    if (auto movie = entity.localMovieInfo())
        if (auto date = movie->releaseDate()) return date;
    if (auto show = entity.localTVInfo())
        if (auto date = show->releaseDate()) return date;
    return std::nullopt;
}

std::string entitySortTitle(const MediaItemEntity& entity) {
    // Matched names first: the technical name only when no record names the title.
    if (auto movie = entity.movieInfo())
        if (auto name = movie->name()) return sortTitle(*name);
    if (auto show = entity.tvInfo())
        if (auto name = show->name()) return sortTitle(*name);
    if (auto movie = entity.localMovieInfo())
        if (auto name = movie->name()) return sortTitle(*name);
    if (auto show = entity.localTVInfo())
        if (auto name = show->name()) return sortTitle(*name);
    if (auto info = entity.localInfo())
        if (auto name = info->name()) return sortTitle(*name);
    // Nameless rows share one empty key, so they tie and keep their order among themselves.
    return std::string();
}

// The first record present settles the rating even if its average is 0; later records aren't
// asked.
double entityRating(const MediaItemEntity& entity) {
    if (auto movie = entity.movieInfo()) return movie->voteAverage();
    if (auto show = entity.tvInfo()) return show->voteAverage();
    if (auto movie = entity.localMovieInfo()) return movie->voteAverage();
    if (auto show = entity.localTVInfo()) return show->voteAverage();
    return 0.0;
}

using Row = std::shared_ptr<MediaItemEntity>;

} // namespace

// For dateAdded the input order itself stands for the date, so callers pass rows newest first.
// Three rows give 0, 1, 2 when descending and 2, 1, 0 when ascending.
std::vector<size_t> sortedRowPositions(size_t count, MediaSortType sortType, MediaSortOrderType orderType,
                                       const RowSortKeys& keys) {
    std::vector<size_t> positions(count);
    for (size_t i = 0; i < count; ++i) positions[i] = i;
    bool ascending = orderType == MediaSortOrderType::ascending;
    switch (sortType) {
    case MediaSortType::dateAdded:
        if (ascending) std::reverse(positions.begin(), positions.end());
        return positions;
    case MediaSortType::releaseDate: {
        Date missing = ascending ? Date::now() : sortingFloorDate();
        auto key = [&](size_t i) { return keys.releaseDate(i).value_or(missing); };
        // Each direction has its own comparison instead of a reversed result, which would also
        // turn round the rows with equal keys.
        if (ascending) return stableSortedByKey(std::move(positions), key, std::less<Date>());
        return stableSortedByKey(std::move(positions), key, std::greater<Date>());
    }
    case MediaSortType::resourceName: {
        // Collation keys made once per row order as localizedStandardCompare does, without
        // collating every pair again.
        auto key = [&](size_t i) { return localizedStandardSortKey(keys.sortTitle(i)); };
        if (ascending) return stableSortedByKey(std::move(positions), key, std::less<std::string>());
        return stableSortedByKey(std::move(positions), key, std::greater<std::string>());
    }
    case MediaSortType::rating:
        if (ascending) return stableSortedByKey(std::move(positions), keys.rating, std::less<double>());
        return stableSortedByKey(std::move(positions), keys.rating, std::greater<double>());
    }
    return positions;
}

MediaItemEntityList sortMediaItemEntities(MediaItemEntityList entities, MediaSortType sortType,
                                          MediaSortOrderType orderType) {
    // The readers dereference rows unchecked, so the list must hold no null entries. They refer to
    // the local list, which therefore stays unmoved until the sort is done.
    RowSortKeys keys{[&](size_t i) { return entityReleaseDate(*entities[i]); },
                     [&](size_t i) { return entitySortTitle(*entities[i]); },
                     [&](size_t i) { return entityRating(*entities[i]); }};
    MediaItemEntityList out;
    out.reserve(entities.size());
    for (size_t i : sortedRowPositions(entities.size(), sortType, orderType, keys)) out.push_back(entities[i]);
    return out;
}

// Each row is claimed by one title only. Of two films in one collection the first row is kept; two
// files of a film without a collection also give one row. A collection counts here even with a
// single movie, unlike in displayMediaItemKey.
MediaItemEntityList uniqueTitleEntities(const MediaItemEntityList& entities) {
    std::unordered_set<UUID> collections, movies, shows;
    movies.reserve(entities.size());
    MediaItemEntityList out;
    out.reserve(entities.size());
    for (const auto& entity : entities) {
        if (!entity) continue;
        auto movie = entity->movieInfo();
        if (movie && movie->id()) {
            auto collection = movie->collection();
            if (collection && collection->id()) {
                // A failed insert means the title was met before. The movie's own id isn't
                // recorded here, because the collection speaks for it.
                if (!collections.insert(*collection->id()).second) continue;
            } else if (!movies.insert(*movie->id()).second) {
                continue;
            }
        } else if (auto show = entity->tvInfo(); show && show->id()) {
            // Reached only when no movie with an id claimed the row; rows without a show id either
            // are kept without a check.
            if (!shows.insert(*show->id()).second) continue;
        }
        out.push_back(entity);
    }
    return out;
}

MediaItemEntityList sortedNewestFileFirst(MediaItemEntityList entities) {
    // Read once so that all undated rows get the same key and keep their order, ahead of rows with
    // past dates.
    Date now = Date::now();
    return stableSortedByKey(
        std::move(entities), [&](const Row& e) { return e->fileCreateDate().value_or(now); }, std::greater<Date>());
}
