#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"

#include <set>

using ModelCoding::get;
using ModelCoding::put;
using ModelSupport::listFromRows;
using ModelSupport::listFromTmdb;

MediaItemTVInfo MediaItemTVInfo::fromTmdbTV(const TMDBTVInfo& t) {
    MediaItemTVInfo info;
    info.id = UUID();
    info.createDate = Date::now();
    info.updateDate = Date::now();
    info.adult = t.adult;
    info.certification = t.certification;
    info.name = t.name;
    info.originalCountry = t.originalCountry;
    info.originalLanguage = t.originalLanguage;
    info.originalName = t.originalName;
    info.overview = t.overview;
    info.popularity = t.popularity;
    info.voteAverage = t.voteAverage;
    info.tmdbID = t.id;
    info.backdropImage = ModelSupport::bareImageURL(t.backdropPath);
    info.logoImage = ModelSupport::bareImageURL(t.logoPath);
    info.posterImage = ModelSupport::bareImageURL(t.posterPath);
    info.releaseDate = t.releaseDate ? yearMonthDayDate(*t.releaseDate) : std::nullopt;
    info.genresInfoList = listFromTmdb<MediaItemGenresInfo>(t.genres, MediaItemGenresInfo::fromTmdbGenre);
    if (t.currentSeason)
        info.seasonInfoList =
            std::vector<MediaItemTVSeasonInfo>{MediaItemTVSeasonInfo::fromTmdbSeason(*t.currentSeason)};
    info.creditInfoList = listFromTmdb<MediaItemCreditInfo>(t.credits, MediaItemCreditInfo::fromTmdbCredit);
    return info;
}

std::optional<MediaItemTVInfo> MediaItemTVInfo::fromEntity(const TVInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemTVInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    CORVANE_TV_INFO_FIELDS(CORVANE_RECORD_FROM_ROW)
    if (row.mediaItemSeasonNumbers) {
        std::set<int64_t> seasons;
        for (int16_t n : *row.mediaItemSeasonNumbers)
            if (n >= 0) seasons.insert(n);
        info.seasonsCount = static_cast<int64_t>(seasons.size());
    }
    info.genresInfoList = listFromRows<MediaItemGenresInfo>(row.genres, MediaItemGenresInfo::fromEntity);
    info.seasonInfoList = listFromRows<MediaItemTVSeasonInfo>(row.seasons, MediaItemTVSeasonInfo::fromEntity);
    info.creditInfoList = listFromRows<MediaItemCreditInfo>(row.credits, MediaItemCreditInfo::fromEntity);
    return info;
}

std::optional<MediaItemTVInfo> MediaItemTVInfo::fromLocalEntity(const LocalTVInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemTVInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.certification = row.certification;
    info.name = row.name;
    info.originalName = row.originalName;
    info.overview = row.overview;
    info.releaseDate = row.releaseDate;
    info.tmdbID = row.tmdbID;
    info.voteAverage = row.voteAverage;
    info.localNfoGenres = row.genres;
    return info;
}

std::optional<std::string> MediaItemTVInfo::genresText() const {
    return ::genresText(localNfoGenres, genresInfoList);
}

void to_json(nlohmann::json& j, const MediaItemTVInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    CORVANE_TV_INFO_FIELDS(CORVANE_RECORD_PUT)
    put(j, "seasonsCount", v.seasonsCount);
    put(j, "localNfoGenres", v.localNfoGenres);
    put(j, "seasonInfoList", v.seasonInfoList);
    put(j, "genresInfoList", v.genresInfoList);
    put(j, "creditInfoList", v.creditInfoList);
}

void from_json(const nlohmann::json& j, MediaItemTVInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    CORVANE_TV_INFO_FIELDS(CORVANE_RECORD_GET)
    get(j, "seasonsCount", v.seasonsCount);
    get(j, "localNfoGenres", v.localNfoGenres);
    get(j, "seasonInfoList", v.seasonInfoList);
    get(j, "genresInfoList", v.genresInfoList);
    get(j, "creditInfoList", v.creditInfoList);
}
