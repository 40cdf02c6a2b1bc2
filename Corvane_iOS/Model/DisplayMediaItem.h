#pragma once
// One library tile, flattened for the screens. A plain value whose identity is compareString.

#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct MediaItem;
struct MediaItemRow;
struct MediaItemTVInfo;

struct DisplayMediaItem {
    UUID mediaItemID;
    std::optional<std::string> cloudDriveFileID;
    std::optional<std::string> contentHash;
    std::optional<UUID> tvID;
    std::optional<UUID> movieCollectionID;
    std::optional<UUID> movieID;
    std::optional<int64_t> tvTmdbID;
    std::optional<int64_t> movieTmdbID;
    std::optional<int64_t> movieCollectionTmdbID;
    MediaType type = MediaType::Video;
    int64_t seasonsCount = 0;
    int64_t episodeCount = 0;
    int64_t moviesCount = 0;
    int64_t seasonNumber = -1;
    int64_t episodeNumber = -1;
    int64_t relatedTmdbTVID = -1;
    std::optional<std::string> episodeTitle;
    std::optional<URL> posterImage;
    std::optional<URL> backdropImage;
    std::optional<URL> logoImage;
    std::optional<std::string> title;
    std::optional<std::string> tmdbSearchTitle;
    std::optional<int64_t> tmdbSearchYear;
    std::optional<bool> isScrapedFailed;
    double progress = 0;
    std::optional<UUID> fileSouceId; // the stored key is spelled so
    std::optional<std::string> path;
    std::optional<std::string> realPath;
    std::optional<std::string> fileName;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> fileCreateDate;
    std::optional<Date> fileUpdateDate;
    std::optional<double> rating;
    std::optional<std::string> overview;
    std::optional<std::string> certification;
    std::optional<std::string> country;
    std::optional<std::string> genresString;
    std::optional<double> duration;
    std::optional<std::string> resolution;
    std::optional<std::string> compareString;
    bool isRecentlyPlayItem = false;
    std::optional<ScrapperInfoType> scrapperInfoType;

    // The identity key of a tile: the kind's raw text and the record's upper-case UUID, then
    // for seasons "S<season>" and for episodes "S<season>E<episode>". The numbers are marked
    // so that season 1 episode 12 and season 11 episode 2 stay two tiles.
    static std::string compareKey(MediaType type, const UUID& id,
                                  std::optional<int64_t> season = std::nullopt,
                                  std::optional<int64_t> episode = std::nullopt);

    // A tile for the detail screen from a media item and, for episode files, its show.
    // tvDisplayType picks the show, season or episode tile of an episode file.
    static DisplayMediaItem fromMediaItem(const MediaItem& mediaItem,
                                          const std::optional<MediaItemTVInfo>& tvInfo,
                                          bool groupIntoCollection, MediaType tvDisplayType);

    // A tile built from a file's row and the rows hanging off it (the store's snapshot, taken on
    // its context). groupIntoCollection makes a movie of a collection of two or more movies the
    // collection's tile; tvDisplayType picks the show, season or episode tile of an episode
    // file. Reads the settings "useLocalScrapperNfoFirst" and "useLocalScrapperImagesFirst"
    // when the row names no metadata source. Nothing for a row without an id.
    static std::optional<DisplayMediaItem> fromEntity(const MediaItemRow& row, bool groupIntoCollection,
                                                      MediaType tvDisplayType);
    // The tile of the recently-played row: always the file's own movie, episode or video.
    static std::optional<DisplayMediaItem> fromRecentlyPlayedEntity(const MediaItemRow& row);

    // A tile that stands for a whole title keeps no file: no progress, path, name or format.
    void clearFileFields();

    // The second line under the title: a date, a season or movie count, or an episode label.
    std::optional<std::string> detailText() const;

    // Equal compare strings. Two tiles without one are the same tile only when they stand for
    // the same file: absent keys do not make unrelated tiles equal.
    bool operator==(const DisplayMediaItem& other) const;
};

template <> struct std::hash<DisplayMediaItem> {
    size_t operator()(const DisplayMediaItem& item) const noexcept;
};

void to_json(nlohmann::json& j, const DisplayMediaItem& value);
void from_json(const nlohmann::json& j, DisplayMediaItem& value);
