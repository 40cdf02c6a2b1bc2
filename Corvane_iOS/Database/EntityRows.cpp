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
    return {e.id(), e.createDate(), e.updateDate(), e.name(), e.tmdbID()};
}

PersonInfoRow person(const PersonInfoEntity& e) {
    return {e.id(), e.createDate(), e.updateDate(), e.name(), e.profileImage(), e.tmdbID(), e.gender()};
}

CreditInfoRow credit(const CreditInfoEntity& e) {
    CreditInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.characterName = e.characterName();
    r.job = e.job();
    r.name = e.name();
    r.tmdbCreditID = e.tmdbCreditID();
    r.profileImage = e.profileImage();
    r.gender = e.gender();
    if (auto p = e.person()) r.person = person(*p);
    return r;
}

MovieCollectionInfoRow collection(const MovieCollectionInfoEntity& e) {
    MovieCollectionInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.backdropImage = e.backdropImage();
    r.posterImage = e.posterImage();
    r.name = e.name();
    r.overview = e.overview();
    r.tmdbID = e.tmdbID();
    r.moviesCount = static_cast<int64_t>(e.movies().size());
    return r;
}

MovieInfoRow movie(const MovieInfoEntity& e) {
    MovieInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.adult = e.adult();
    r.backdropImage = e.backdropImage();
    r.logoImage = e.logoImage();
    r.posterImage = e.posterImage();
    r.certification = e.certification();
    r.imdbID = e.imdbID();
    r.name = e.name();
    r.originalCountry = e.originalCountry();
    r.originalLanguage = e.originalLanguage();
    r.originalName = e.originalName();
    r.overview = e.overview();
    r.popularity = e.popularity();
    r.voteAverage = e.voteAverage();
    r.tmdbID = e.tmdbID();
    if (auto c = e.collection()) r.collection = collection(*c);
    r.genres = rows<GenresInfoRow>(e.genres(), genre);
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

TVEpisodeInfoRow episode(const TVEpisodeInfoEntity& e) {
    TVEpisodeInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.episodeNumber = e.episodeNumber();
    r.name = e.name();
    r.overview = e.overview();
    r.stillImage = e.stillImage();
    r.tmdbID = e.tmdbID();
    r.voteAverage = e.voteAverage();
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

TVSeasonInfoRow season(const TVSeasonInfoEntity& e) {
    TVSeasonInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.name = e.name();
    r.overview = e.overview();
    r.posterImage = e.posterImage();
    r.seasonNumber = e.seasonNumber();
    r.tmdbID = e.tmdbID();
    r.voteAverage = e.voteAverage();
    r.episodes = rows<TVEpisodeInfoRow>(e.episodes(), episode);
    r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

// The show's own attributes, no relationship.
TVInfoRow tvScalars(const TVInfoEntity& e) {
    TVInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.adult = e.adult();
    r.backdropImage = e.backdropImage();
    r.logoImage = e.logoImage();
    r.posterImage = e.posterImage();
    r.certification = e.certification();
    r.name = e.name();
    r.originalCountry = e.originalCountry();
    r.originalLanguage = e.originalLanguage();
    r.originalName = e.originalName();
    r.overview = e.overview();
    r.popularity = e.popularity();
    r.voteAverage = e.voteAverage();
    r.tmdbID = e.tmdbID();
    return r;
}

MediaInfoRow mediaInfo(const MediaInfoEntity& e) {
    MediaInfoRow r;
    r.id = e.id();
    r.name = e.name();
    r.resolution = e.resolution();
    r.duration = e.duration();
    r.fileSize = e.fileSize();
    r.width = e.width();
    r.height = e.height();
    r.isVertical = e.isVertical();
    r.isHDR = e.isHDR();
    r.isDolbyVision = e.isDolbyVision();
    r.isDolbyVisionP5 = e.isDolbyVisionP5();
    r.hasFFmpegInfo = e.hasFFmpegInfo();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    return r;
}

LocalMovieInfoRow localMovie(const LocalMovieInfoEntity& e) {
    LocalMovieInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.certification = e.certification();
    r.name = e.name();
    r.originalCountry = e.originalCountry();
    r.originalName = e.originalName();
    r.overview = e.overview();
    r.genres = e.genres();
    r.tmdbID = e.tmdbID();
    r.voteAverage = e.voteAverage();
    return r;
}

LocalTVInfoRow localTV(const LocalTVInfoEntity& e) {
    LocalTVInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.certification = e.certification();
    r.name = e.name();
    r.originalName = e.originalName();
    r.overview = e.overview();
    r.genres = e.genres();
    r.tmdbID = e.tmdbID();
    r.voteAverage = e.voteAverage();
    return r;
}

LocalTVEpisodeInfoRow localEpisode(const LocalTVEpisodeInfoEntity& e) {
    LocalTVEpisodeInfoRow r;
    r.id = e.id();
    r.seasonNumber = e.seasonNumber();
    r.episodeNumber = e.episodeNumber();
    r.name = e.name();
    r.overview = e.overview();
    r.releaseDate = e.releaseDate();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.voteAverage = e.voteAverage();
    return r;
}

LocalTVSeasonInfoRow localSeason(const LocalTVSeasonInfoEntity& e) {
    LocalTVSeasonInfoRow r;
    r.id = e.id();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.releaseDate = e.releaseDate();
    r.name = e.name();
    r.overview = e.overview();
    r.seasonNumber = e.seasonNumber();
    return r;
}

LocalScrapperFileInfoRow sideFile(const LocalScrapperFileInfoEntity& e) {
    LocalScrapperFileInfoRow r;
    r.localPath = e.localPath();
    r.imageType = e.imageType();
    r.fileType = e.fileType().value_or("");
    r.fileName = e.fileName();
    return r;
}

} // namespace

FileSourceRow fileSource(const FileSourceEntity& e) {
    FileSourceRow r;
    r.id = e.id();
    r.name = e.name();
    r.path = e.path();
    r.isEnable = e.isEnable();
    r.share = e.share();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.providerId = e.providerId();
    r.providerType = e.providerType();
    r.relativePathForDocumentsSandBox = e.relativePathForDocumentsSandBox();
    return r;
}

MediaItemRow mediaItem(const MediaItemEntity& e) {
    MediaItemRow r;
    r.id = e.id();
    r.fileSourceID = e.fileSourceID();
    r.fileSourceProviderID = e.fileSourceProviderID();
    r.fileSourceProviderType = e.fileSourceProviderType();
    r.type = e.type();
    r.scrapperInfoType = e.scrapperInfoType();
    r.path = e.path();
    r.realPath = e.realPath();
    r.fileName = e.fileName();
    r.fileParent = e.fileParent();
    r.cloudDriveFileID = e.cloudDriveFileID();
    r.contentHash = e.contentHash();
    r.tmdbSearchTitle = e.tmdbSearchTitle();
    r.lastMainSubtitlePath = e.lastMainSubtitlePath();
    r.lastSecondSubtitlePath = e.lastSecondSubtitlePath();
    r.tmdbSearchYear = e.tmdbSearchYear();
    r.episodeNumber = e.episodeNumber();
    r.seasonNumber = e.seasonNumber();
    r.lastAudioIndex = e.lastAudioIndex();
    r.lastMainSubtitleIndex = e.lastMainSubtitleIndex();
    r.lastSecondSubtitleIndex = e.lastSecondSubtitleIndex();
    r.relatedTmdbTVID = e.relatedTmdbTVID();
    r.progress = e.progress();
    r.watched = e.watched();
    r.isEnable = e.isEnable();
    r.isPrivacy = e.isPrivacy();
    r.displayableInRecently = e.displayableInRecently();
    r.isScrapedFailed = e.isScrapedFailed();
    r.createDate = e.createDate();
    r.updateDate = e.updateDate();
    r.metadataUpdateDate = e.metadataUpdateDate();
    r.fileCreateDate = e.fileCreateDate();
    r.fileUpdateDate = e.fileUpdateDate();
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
