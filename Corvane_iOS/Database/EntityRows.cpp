#include "Corvane_iOS/Database/EntityRows.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"

namespace EntityRows {
namespace {

template <class Row, class Entity, class Convert>
std::vector<Row> rows(const std::vector<std::shared_ptr<Entity>>& entities, Convert convert) {
    std::vector<Row> out;
    out.reserve(entities.size());
    for (const auto& e : entities)
        if (e) out.push_back(convert(*e));
    return out;
}

GenresInfoRow genre(const GenresInfoEntity& e) {
    GenresInfoRow r;
    CORVANE_GENRES_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

PersonInfoRow person(const PersonInfoEntity& e) {
    PersonInfoRow r;
    CORVANE_PERSON_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

CreditInfoRow credit(const CreditInfoEntity& e) {
    CreditInfoRow r;
    CORVANE_CREDIT_INFO_FIELDS(CORVANE_ROW_COPY)
    if (auto p = e.person()) r.person = person(*p);
    return r;
}

MovieCollectionInfoRow collection(const MovieCollectionInfoEntity& e) {
    MovieCollectionInfoRow r;
    CORVANE_MOVIE_COLLECTION_INFO_FIELDS(CORVANE_ROW_COPY)
    r.moviesCount = static_cast<int64_t>(e.movies().size());
    return r;
}

MovieInfoRow movie(const MovieInfoEntity& e) {
    MovieInfoRow r;
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_ROW_COPY)
    if (auto c = e.collection()) r.collection = collection(*c);
    r.genres = rows<GenresInfoRow>(e.genres(), genre);
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

TVEpisodeInfoRow episode(const TVEpisodeInfoEntity& e) {
    TVEpisodeInfoRow r;
    CORVANE_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_COPY)
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

TVSeasonInfoRow season(const TVSeasonInfoEntity& e) {
    TVSeasonInfoRow r;
    CORVANE_TV_SEASON_INFO_FIELDS(CORVANE_ROW_COPY)
    r.episodes = rows<TVEpisodeInfoRow>(e.episodes(), episode);
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

// The show's own attributes, no relationship.
TVInfoRow tvScalars(const TVInfoEntity& e) {
    TVInfoRow r;
    CORVANE_TV_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

MediaInfoRow mediaInfo(const MediaInfoEntity& e) {
    MediaInfoRow r;
    CORVANE_MEDIA_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

LocalMovieInfoRow localMovie(const LocalMovieInfoEntity& e) {
    LocalMovieInfoRow r;
    CORVANE_LOCAL_MOVIE_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

LocalTVInfoRow localTV(const LocalTVInfoEntity& e) {
    LocalTVInfoRow r;
    CORVANE_LOCAL_TV_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

LocalTVEpisodeInfoRow localEpisode(const LocalTVEpisodeInfoEntity& e) {
    LocalTVEpisodeInfoRow r;
    CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

LocalTVSeasonInfoRow localSeason(const LocalTVSeasonInfoEntity& e) {
    LocalTVSeasonInfoRow r;
    CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

LocalScrapperFileInfoRow sideFile(const LocalScrapperFileInfoEntity& e) {
    LocalScrapperFileInfoRow r;
    CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS(CORVANE_ROW_COPY)
    return r;
}

} // namespace

FileSourceRow fileSource(const FileSourceEntity& e) {
    FileSourceRow r;
    CORVANE_FILE_SOURCE_FIELDS(CORVANE_ROW_COPY)
    return r;
}

MediaItemRow mediaItem(const MediaItemEntity& e) {
    MediaItemRow r;
    CORVANE_MEDIA_ITEM_FIELDS(CORVANE_ROW_COPY)
    if (auto v = e.localInfo()) r.localInfo = mediaInfo(*v);
    if (auto v = e.tvInfo()) r.tvInfo = tvScalars(*v);
    if (auto v = e.movieInfo()) r.movieInfo = movie(*v);
    if (auto v = e.localMovieInfo()) r.localMovieInfo = localMovie(*v);
    if (auto v = e.localTVInfo()) r.localTVInfo = localTV(*v);
    if (auto v = e.localTVEpisodeInfo()) r.localTVEpisodeInfo = localEpisode(*v);
    if (auto v = e.localTVSeasonInfo()) r.localTVSeasonInfo = localSeason(*v);
    r.localImagesList = rows<LocalScrapperFileInfoRow>(e.localImagesList(), sideFile);
    return r;
}

TVInfoRow tvInfo(const TVInfoEntity& e) {
    TVInfoRow r = tvScalars(e);
    std::vector<int16_t> seasonNumbers;
    for (const auto& item : e.mediaItems())
        if (item) seasonNumbers.push_back(item->seasonNumber());
    r.mediaItemSeasonNumbers = std::move(seasonNumbers);
    r.genres = rows<GenresInfoRow>(e.genres(), genre);
    r.seasons = rows<TVSeasonInfoRow>(e.seasons(), season);
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

} // namespace EntityRows
