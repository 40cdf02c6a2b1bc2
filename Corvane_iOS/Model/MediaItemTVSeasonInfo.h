#pragma once
// Season and episode records of a TV show. Plain values; no equality.

#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/TMDBTVSeasonsInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct MediaItemTVEpisodeInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    int64_t episodeNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<URL> stillImage;
    int64_t tmdbID = -1; // -1: not from TMDB
    double voteAverage = 0;
    std::optional<MediaItem> mediaItem; // filled by the store when it joins files to episodes
    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList;

    static std::optional<MediaItemTVEpisodeInfo> fromEntity(const TVEpisodeInfoRow& row);
    static MediaItemTVEpisodeInfo fromTmdbEpisode(const TMDBTVEpisodeInfo& episode);
    static MediaItemTVEpisodeInfo fromEpisodeNumber(int64_t episodeNumber);
};

struct MediaItemTVSeasonInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<URL> posterImage;
    std::optional<Date> releaseDate;
    int64_t seasonNumber = 0;
    int64_t tmdbID = -1; // -1: not from TMDB
    double voteAverage = 0;
    std::optional<std::vector<MediaItemTVEpisodeInfo>> episodeInfoList;
    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList;

    static std::optional<MediaItemTVSeasonInfo> fromEntity(const TVSeasonInfoRow& row);
    static MediaItemTVSeasonInfo fromTmdbSeason(const TMDBTVSeasonsInfo& season);
    static std::optional<MediaItemTVSeasonInfo> fromLocalSeasonEntity(const LocalTVSeasonInfoRow& row);
    // The same builder under the name the store's side uses.
    static std::optional<MediaItemTVSeasonInfo> fromLocalEntity(const LocalTVSeasonInfoRow& row) {
        return fromLocalSeasonEntity(row);
    }
    static MediaItemTVSeasonInfo fromSeasonNumber(int64_t seasonNumber);
};

void to_json(nlohmann::json& j, const MediaItemTVEpisodeInfo& value);
void from_json(const nlohmann::json& j, MediaItemTVEpisodeInfo& value);
void to_json(nlohmann::json& j, const MediaItemTVSeasonInfo& value);
void from_json(const nlohmann::json& j, MediaItemTVSeasonInfo& value);
