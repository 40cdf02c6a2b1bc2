#pragma once
// Snapshots of the library store's rows that the model's builders read.
// The store fills them from its managed objects inside its own context and hands them to
// the fromEntity builders; the builders never see the store, and keep nothing of the rows.
// Integer widths follow the store: 16-bit columns are int16_t and are widened by the builders.
// A to-many relationship is std::optional<std::vector<...>>: absent relationship vs empty one.

#include "Corvane_iOS/Model/LocalScrapperInfo.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GenresInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> name;
    int64_t tmdbID = 0;
};

struct PersonInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> name;
    std::optional<URL> profileImage;
    int64_t tmdbID = 0;
    int16_t gender = 0;
};

struct CreditInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> characterName;
    std::optional<std::string> job; // raw text of a CreditJob
    std::optional<std::string> name;
    std::optional<std::string> tmdbCreditID;
    std::optional<URL> profileImage;
    int16_t gender = 0;
    std::optional<PersonInfoRow> person;
};

struct MovieCollectionInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<URL> backdropImage;
    std::optional<URL> posterImage;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    int64_t tmdbID = 0;
    // Members of the movies relationship: only their number is read. Absent relationship: nullopt.
    std::optional<int64_t> moviesCount;
};

struct MovieInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> releaseDate;
    bool adult = false;
    std::optional<URL> backdropImage;
    std::optional<URL> logoImage;
    std::optional<URL> posterImage;
    std::optional<std::string> certification;
    std::optional<std::string> imdbID;
    std::optional<std::string> name;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    double popularity = 0;
    double voteAverage = 0;
    int64_t tmdbID = 0;
    std::optional<MovieCollectionInfoRow> collection;
    std::optional<std::vector<GenresInfoRow>> genres;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct TVEpisodeInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> releaseDate;
    int16_t episodeNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<URL> stillImage;
    int64_t tmdbID = 0;
    double voteAverage = 0;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct TVSeasonInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> releaseDate;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<URL> posterImage;
    int16_t seasonNumber = 0;
    int64_t tmdbID = 0;
    double voteAverage = 0;
    std::optional<std::vector<TVEpisodeInfoRow>> episodes;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct TVInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> releaseDate;
    bool adult = false;
    std::optional<URL> backdropImage;
    std::optional<URL> logoImage;
    std::optional<URL> posterImage;
    std::optional<std::string> certification;
    std::optional<std::string> name;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    double popularity = 0;
    double voteAverage = 0;
    int64_t tmdbID = 0;
    // seasonNumber of each member of the mediaItems relationship, in stored order.
    std::optional<std::vector<int16_t>> mediaItemSeasonNumbers;
    std::optional<std::vector<GenresInfoRow>> genres;
    std::optional<std::vector<TVSeasonInfoRow>> seasons;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct MediaInfoRow {
    std::optional<UUID> id;
    std::optional<std::string> name;
    std::optional<std::string> resolution;
    double duration = 0;
    int64_t fileSize = 0;
    int16_t width = 0;
    int16_t height = 0;
    bool isVertical = false;
    bool isHDR = false;
    bool isDolbyVision = false;
    bool isDolbyVisionP5 = false;
    bool hasFFmpegInfo = false;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
};

struct LocalMovieInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> releaseDate;
    std::optional<std::string> certification;
    std::optional<std::string> name;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> genres; // one text, not a list
    int64_t tmdbID = 0;
    double voteAverage = 0;
};

struct LocalTVInfoRow {
    std::optional<UUID> id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> releaseDate;
    std::optional<std::string> certification;
    std::optional<std::string> name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> genres;
    int64_t tmdbID = 0;
    double voteAverage = 0;
};

// One side file next to the media.
struct LocalScrapperFileInfoRow {
    // A path containing "/Containers/Data/Application", or one to append to the Documents path.
    std::optional<std::string> localPath;
    std::optional<std::string> imageType; // a LocalInfoImageType text
    std::string fileType;                 // "nfo" or "image"
    std::optional<std::string> fileName;

    // For an image named "season<N>-...", N; absent otherwise. Matched without regard to case,
    // so "Season01-poster.jpg" counts as well as "season01-poster.jpg".
    std::optional<int64_t> imageSeasonNumber() const;
};

struct MediaItemRow {
    std::optional<UUID> id;
    std::optional<UUID> fileSourceID;
    std::optional<UUID> fileSourceProviderID;
    std::optional<std::string> fileSourceProviderType;
    std::optional<std::string> type;
    std::optional<std::string> scrapperInfoType;
    std::optional<std::string> path;
    std::optional<std::string> realPath;
    std::optional<std::string> fileName;
    std::optional<std::string> fileParent;
    std::optional<std::string> cloudDriveFileID;
    std::optional<std::string> contentHash;
    std::optional<std::string> tmdbSearchTitle;
    std::optional<std::string> lastMainSubtitlePath;
    std::optional<std::string> lastSecondSubtitlePath;
    int16_t tmdbSearchYear = 0;
    int16_t episodeNumber = 0;
    int16_t seasonNumber = 0;
    int16_t lastAudioIndex = 0;
    int16_t lastMainSubtitleIndex = 0;
    int16_t lastSecondSubtitleIndex = 0;
    int64_t relatedTmdbTVID = 0;
    double progress = 0;
    bool watched = false;
    bool isEnable = false;
    bool isPrivacy = false;
    bool displayableInRecently = false;
    bool isScrapedFailed = false;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> metadataUpdateDate;
    std::optional<Date> fileCreateDate;
    std::optional<Date> fileUpdateDate;

    std::optional<MediaInfoRow> localInfo;
    std::optional<TVInfoRow> tvInfo; // only its scalar attributes are read here
    std::optional<MovieInfoRow> movieInfo;
    std::optional<LocalMovieInfoRow> localMovieInfo;
    std::optional<LocalTVInfoRow> localTVInfo;
    std::optional<LocalTVEpisodeInfoRow> localTVEpisodeInfo;
    std::optional<LocalTVSeasonInfoRow> localTVSeasonInfo;
    std::vector<LocalScrapperFileInfoRow> localImagesList;
};
