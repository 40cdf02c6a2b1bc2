#pragma once
// Small list routines of the store's operations: records and tiles from rows, look-ups by
// season, episode or title, and the orders of row lists. The routines over rows read them, so
// they run on the store context's queue like their callers; the others are pure.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/SettingsTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LocalTVSeasonInfoEntity;
class MediaItemEntity;
class TVSeasonInfoEntity;
struct MediaItem;
struct MediaItemTVEpisodeInfo;
struct MediaItemTVSeasonInfo;

using MediaItemEntityList = std::vector<std::shared_ptr<MediaItemEntity>>;

// The tile of a row (see DisplayMediaItem::fromEntity); nothing for a row without an id.
std::optional<DisplayMediaItem> displayMediaItem(const MediaItemEntity& entity, bool groupIntoCollection,
                                                 MediaType tvDisplayType);
std::optional<DisplayMediaItem> recentlyPlayedDisplayMediaItem(const MediaItemEntity& entity);
// The compareString of displayMediaItem(entity, groupIntoCollection, tvDisplayType), told from the
// row's kind, its records' ids and the side-file rules alone, so that a long list can drop
// repeated tiles before building them. Nothing for a row without an id.
std::optional<std::string> displayMediaItemKey(const MediaItemEntity& entity, bool groupIntoCollection,
                                               MediaType tvDisplayType);

// Records of rows, in order; rows that give none are left out.
std::vector<MediaItem> mediaItems(const MediaItemEntityList& entities);
std::vector<MediaItemTVSeasonInfo> seasonInfos(const std::vector<std::shared_ptr<LocalTVSeasonInfoEntity>>& entities);
std::vector<int64_t> seasonNumbers(const MediaItemEntityList& entities);
// The tmdbID of every episode of every season, in order.
void appendEpisodeTmdbIDs(const std::vector<MediaItemTVSeasonInfo>& seasons, std::vector<int64_t>& ids);

// First matches from the start of the list; absent when none.
const MediaItemTVSeasonInfo* firstSeason(const std::vector<MediaItemTVSeasonInfo>& seasons, int64_t seasonNumber);
const MediaItemTVEpisodeInfo* firstEpisode(const std::vector<MediaItemTVEpisodeInfo>& episodes, int64_t episodeNumber);
std::optional<size_t> indexOfSameSeason(const std::vector<MediaItemTVSeasonInfo>& seasons,
                                        const MediaItemTVSeasonInfo& season);
// Same movie record id; an item without one matches only another without one.
std::optional<size_t> indexOfSameMovie(const std::vector<MediaItem>& items, const MediaItem& item);
std::optional<size_t> indexOfSameEpisode(const std::vector<MediaItem>& items, const MediaItem& item);
MediaItemEntityList entitiesOfSeason(const MediaItemEntityList& entities, int64_t seasonNumber);
// The rows after `entity` in season and episode order (never one with its own numbers).
MediaItemEntityList laterEpisodeEntities(const MediaItemEntityList& entities, const MediaItemEntity& entity);
std::shared_ptr<TVSeasonInfoEntity> firstSeasonEntity(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& seasons,
                                                      const MediaItemEntity& entity);
// The first row of the same season whose search year is set (above 0) and differs.
std::optional<size_t> indexOfSameSeasonOtherYear(const MediaItemEntityList& entities, const MediaItemEntity& entity);

// ---- Orders of row lists (stable; dateAdded compares nothing) -----------------------
// The keys of the row at a position, however they are read (a row object or its fetched fields),
// each from the first record that has it: the matched movie, the matched show, then the side-file
// movie and show (a title known from its NFO files only has no other), and for the sort title the
// file's own name last. The rating is the first present record's, else 0.
inline constexpr const char* kSortKeyRecords[] = {"movieInfo", "tvInfo", "localMovieInfo", "localTVInfo"};
struct RowSortKeys {
    std::function<std::optional<Date>(size_t)> releaseDate;
    std::function<std::string(size_t)> sortTitle;
    std::function<double(size_t)> rating;
};
// Positions 0..count-1 in the order sortMediaItemEntities gives; only the sort's own key is read.
std::vector<size_t> sortedRowPositions(size_t count, MediaSortType sortType, MediaSortOrderType orderType,
                                       const RowSortKeys& keys);
MediaItemEntityList sortMediaItemEntities(MediaItemEntityList entities, MediaSortType sortType,
                                          MediaSortOrderType orderType);
// One row per collection, movie and show (the first met); every plain video.
MediaItemEntityList uniqueTitleEntities(const MediaItemEntityList& entities);
// Later fileCreateDate first; a row without one counts as now.
MediaItemEntityList sortedNewestFileFirst(MediaItemEntityList entities);
