/*
 * Builds movie and collection records from a TMDB answer, a stored row or the row of a local NFO,
 * and converts them to and from JSON. A movie hands its collection, genres and credits to the
 * builders of those records, while the local variant gets finished credits from its caller. The
 * plain movie fields come from one macro list, which the record's members, the row copy and both
 * JSON directions share. A field added to that list still has to be assigned by hand in the TMDB
 * and local builders.
 */
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"

using ModelCoding::get;
using ModelCoding::put;

MediaItemMovieCollectionInfo
MediaItemMovieCollectionInfo::fromTmdbCollection(const TMDBMovieCollectionInfo& c) {
    MediaItemMovieCollectionInfo info;
    info.id = UUID();
    info.createDate = Date::now();
    info.updateDate = Date::now();
    info.name = c.name;
    info.overview = c.overview;
    info.tmdbID = c.id;
    info.backdropImage = ModelSupport::bareImageURL(c.backdropPath);
    info.posterImage = ModelSupport::bareImageURL(c.posterPath);
    // fromTmdbMovie builds the collection out of a single movie's answer, so the count starts at
    // 1.
    info.movieCount = 1;
    return info;
}

std::optional<MediaItemMovieCollectionInfo>
MediaItemMovieCollectionInfo::fromEntity(const MovieCollectionInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemMovieCollectionInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.backdropImage = row.backdropImage;
    info.name = row.name;
    info.overview = row.overview;
    info.posterImage = row.posterImage;
    info.tmdbID = row.tmdbID;
    // Only an absent relationship counts as 1; a present but empty one stays 0.
    info.movieCount = row.moviesCount.value_or(1);
    return info;
}

MediaItemMovieInfo MediaItemMovieInfo::fromTmdbMovie(const TMDBMovieInfo& m) {
    MediaItemMovieInfo info;
    info.id = UUID();
    info.createDate = Date::now();
    info.updateDate = Date::now();
    info.adult = m.adult;
    info.certification = m.certification;
    info.name = m.name;
    info.originalCountry = m.originalCountry;
    info.originalLanguage = m.originalLanguage;
    info.originalName = m.originalName;
    info.overview = m.overview;
    info.popularity = m.popularity;
    info.voteAverage = m.voteAverage;
    info.imdbID = m.imdbId;
    info.tmdbID = m.id;
    info.backdropImage = ModelSupport::bareImageURL(m.backdropPath);
    info.logoImage = ModelSupport::bareImageURL(m.logoPath);
    info.posterImage = ModelSupport::bareImageURL(m.posterPath);
    // There is no date when TMDB sends none, nor when yearMonthDayDate returns nothing for the
    // text.
    info.releaseDate = m.releaseDate ? yearMonthDayDate(*m.releaseDate) : std::nullopt;
    if (m.collection) info.collectionInfo = MediaItemMovieCollectionInfo::fromTmdbCollection(*m.collection);
    // localNfoGenres is left absent here, so genresText() falls through to this list.
    info.genresInfoList =
        ModelSupport::listFromTmdb<MediaItemGenresInfo>(m.genres, MediaItemGenresInfo::fromTmdbGenre);
    info.creditInfoList =
        ModelSupport::listFromTmdb<MediaItemCreditInfo>(m.credits, MediaItemCreditInfo::fromTmdbCredit);
    return info;
}

std::optional<MediaItemMovieInfo> MediaItemMovieInfo::fromEntity(const MovieInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemMovieInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    // The macro is handed neither object, so it relies on the local names info and row; renaming
    // either breaks the expansion.
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_RECORD_FROM_ROW)
    if (row.collection) info.collectionInfo = MediaItemMovieCollectionInfo::fromEntity(*row.collection);
    // Genres and credits go through their own fromEntity, which gives nothing for a row without
    // id.
    info.genresInfoList =
        ModelSupport::listFromRows<MediaItemGenresInfo>(row.genres, MediaItemGenresInfo::fromEntity);
    info.creditInfoList =
        ModelSupport::listFromRows<MediaItemCreditInfo>(row.credits, MediaItemCreditInfo::fromEntity);
    return info;
}

// Sets only what is assigned below: pictures, collection and genre list are not filled from the
// NFO row.
std::optional<MediaItemMovieInfo>
MediaItemMovieInfo::fromLocalEntity(const LocalMovieInfoRow& row,
                                    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList) {
    if (!row.id) return std::nullopt;
    MediaItemMovieInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.certification = row.certification;
    info.name = row.name;
    info.originalCountry = row.originalCountry;
    info.originalName = row.originalName;
    info.overview = row.overview;
    info.releaseDate = row.releaseDate;
    info.tmdbID = row.tmdbID;
    info.voteAverage = row.voteAverage;
    // The NFO holds genres as one text, not as records, so genresText() returns it unchanged, or
    // nothing when it is absent.
    info.localNfoGenres = row.genres;
    info.creditInfoList = std::move(creditInfoList);
    // Fixed values, not read from the row: false here does not mean that the NFO said so.
    info.adult = false;
    info.popularity = 0;
    return info;
}

std::optional<std::string> MediaItemMovieInfo::genresText() const {
    // The leading :: is needed: without it the name finds this member, which takes no arguments,
    // and the call does not compile.
    return ::genresText(localNfoGenres, genresInfoList);
}

void to_json(nlohmann::json& j, const MediaItemMovieCollectionInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "backdropImage", v.backdropImage);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "posterImage", v.posterImage);
    put(j, "movieCount", v.movieCount);
    put(j, "tmdbID", v.tmdbID);
    // Writes every nested item in full, including its own movieInfo and collection, so a filled
    // list can make the JSON large. It needs the complete MediaItem type, which the header only
    // forward-declares.
    put(j, "mediaItems", v.mediaItems);
}

void from_json(const nlohmann::json& j, MediaItemMovieCollectionInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "backdropImage", v.backdropImage);
    get(j, "name", v.name);
    get(j, "overview", v.overview);
    get(j, "posterImage", v.posterImage);
    get(j, "movieCount", v.movieCount);
    get(j, "tmdbID", v.tmdbID);
    get(j, "mediaItems", v.mediaItems);
}

void to_json(nlohmann::json& j, const MediaItemMovieInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    // Expands to the writes of the shared fields and relies on the parameter names j and v.
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_RECORD_PUT)
    put(j, "collectionInfo", v.collectionInfo);
    put(j, "genresInfoList", v.genresInfoList);
    put(j, "creditInfoList", v.creditInfoList);
    put(j, "localNfoGenres", v.localNfoGenres);
}

void from_json(const nlohmann::json& j, MediaItemMovieInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    // Has to run over the same field list as the writer, so that each shared field is read back.
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_RECORD_GET)
    get(j, "collectionInfo", v.collectionInfo);
    get(j, "genresInfoList", v.genresInfoList);
    get(j, "creditInfoList", v.creditInfoList);
    get(j, "localNfoGenres", v.localNfoGenres);
}
