#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"

using ModelCoding::get;
using ModelCoding::put;
using ModelSupport::listFromRows;
using ModelSupport::listFromTmdb;

std::optional<MediaItemTVEpisodeInfo> MediaItemTVEpisodeInfo::fromEntity(const TVEpisodeInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemTVEpisodeInfo e;
    e.id = *row.id;
    e.createDate = row.createDate;
    e.updateDate = row.updateDate;
    e.episodeNumber = row.episodeNumber;
    e.name = row.name;
    e.overview = row.overview;
    e.releaseDate = row.releaseDate;
    e.stillImage = row.stillImage;
    e.tmdbID = row.tmdbID;
    e.voteAverage = row.voteAverage;
    e.creditInfoList = listFromRows<MediaItemCreditInfo>(row.credits, MediaItemCreditInfo::fromEntity);
    return e;
}

MediaItemTVEpisodeInfo MediaItemTVEpisodeInfo::fromTmdbEpisode(const TMDBTVEpisodeInfo& t) {
    MediaItemTVEpisodeInfo e;
    e.id = UUID();
    e.createDate = Date::now();
    e.updateDate = Date::now();
    e.episodeNumber = t.episodeNumber;
    e.name = t.name;
    e.overview = t.overview;
    e.releaseDate = t.releaseDate ? yearMonthDayDate(*t.releaseDate) : std::nullopt;
    e.stillImage = ModelSupport::bareImageURL(t.stillPath);
    e.tmdbID = t.id;
    e.voteAverage = t.voteAverage;
    e.creditInfoList = listFromTmdb<MediaItemCreditInfo>(t.credits, MediaItemCreditInfo::fromTmdbCredit);
    return e;
}

MediaItemTVEpisodeInfo MediaItemTVEpisodeInfo::fromEpisodeNumber(int64_t episodeNumber) {
    MediaItemTVEpisodeInfo e;
    e.id = UUID();
    e.episodeNumber = episodeNumber;
    e.tmdbID = -1;
    e.voteAverage = 0;
    return e;
}

std::optional<MediaItemTVSeasonInfo> MediaItemTVSeasonInfo::fromEntity(const TVSeasonInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemTVSeasonInfo s;
    s.id = *row.id;
    s.createDate = row.createDate;
    s.updateDate = row.updateDate;
    s.name = row.name;
    s.overview = row.overview;
    s.posterImage = row.posterImage;
    s.releaseDate = row.releaseDate;
    s.seasonNumber = row.seasonNumber;
    s.tmdbID = row.tmdbID;
    s.voteAverage = row.voteAverage;
    s.episodeInfoList =
        listFromRows<MediaItemTVEpisodeInfo>(row.episodes, MediaItemTVEpisodeInfo::fromEntity);
    s.creditInfoList = listFromRows<MediaItemCreditInfo>(row.credits, MediaItemCreditInfo::fromEntity);
    return s;
}

MediaItemTVSeasonInfo MediaItemTVSeasonInfo::fromTmdbSeason(const TMDBTVSeasonsInfo& t) {
    MediaItemTVSeasonInfo s;
    s.id = UUID();
    s.createDate = Date::now();
    s.updateDate = Date::now();
    s.name = t.name;
    s.overview = t.overview;
    s.posterImage = ModelSupport::bareImageURL(t.posterPath);
    s.releaseDate = t.releaseDate ? yearMonthDayDate(*t.releaseDate) : std::nullopt;
    s.seasonNumber = t.seasonNumber;
    s.tmdbID = t.id;
    s.voteAverage = t.voteAverage;
    s.episodeInfoList =
        listFromTmdb<MediaItemTVEpisodeInfo>(t.episodes, MediaItemTVEpisodeInfo::fromTmdbEpisode);
    s.creditInfoList = listFromTmdb<MediaItemCreditInfo>(t.credits, MediaItemCreditInfo::fromTmdbCredit);
    return s;
}

std::optional<MediaItemTVSeasonInfo>
MediaItemTVSeasonInfo::fromLocalSeasonEntity(const LocalTVSeasonInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemTVSeasonInfo s;
    s.id = *row.id;
    s.createDate = row.createDate;
    s.updateDate = row.updateDate;
    s.name = row.name;
    s.overview = row.overview;
    s.releaseDate = row.releaseDate;
    s.seasonNumber = row.seasonNumber;
    s.tmdbID = -1;
    s.voteAverage = 0;
    return s;
}

MediaItemTVSeasonInfo MediaItemTVSeasonInfo::fromSeasonNumber(int64_t seasonNumber) {
    MediaItemTVSeasonInfo s;
    s.id = UUID();
    s.seasonNumber = seasonNumber;
    s.tmdbID = -1;
    s.voteAverage = 0;
    return s;
}

void to_json(nlohmann::json& j, const MediaItemTVEpisodeInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "episodeNumber", v.episodeNumber);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "releaseDate", v.releaseDate);
    put(j, "stillImage", v.stillImage);
    put(j, "tmdbID", v.tmdbID);
    put(j, "voteAverage", v.voteAverage);
    put(j, "mediaItem", v.mediaItem);
    put(j, "creditInfoList", v.creditInfoList);
}

void from_json(const nlohmann::json& j, MediaItemTVEpisodeInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "episodeNumber", v.episodeNumber);
    get(j, "name", v.name);
    get(j, "overview", v.overview);
    get(j, "releaseDate", v.releaseDate);
    get(j, "stillImage", v.stillImage);
    get(j, "tmdbID", v.tmdbID);
    get(j, "voteAverage", v.voteAverage);
    get(j, "mediaItem", v.mediaItem);
    get(j, "creditInfoList", v.creditInfoList);
}

void to_json(nlohmann::json& j, const MediaItemTVSeasonInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "posterImage", v.posterImage);
    put(j, "releaseDate", v.releaseDate);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "tmdbID", v.tmdbID);
    put(j, "voteAverage", v.voteAverage);
    put(j, "episodeInfoList", v.episodeInfoList);
    put(j, "creditInfoList", v.creditInfoList);
}

void from_json(const nlohmann::json& j, MediaItemTVSeasonInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "name", v.name);
    get(j, "overview", v.overview);
    get(j, "posterImage", v.posterImage);
    get(j, "releaseDate", v.releaseDate);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "tmdbID", v.tmdbID);
    get(j, "voteAverage", v.voteAverage);
    get(j, "episodeInfoList", v.episodeInfoList);
    get(j, "creditInfoList", v.creditInfoList);
}
