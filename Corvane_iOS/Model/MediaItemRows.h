#pragma once
// Snapshots of the library store's rows that the model's builders read.
// The store fills them from its managed objects inside its own context and hands them to
// the fromEntity builders; the builders never see the store, and keep nothing of the rows.
// Integer widths follow the store: 16-bit columns are int16_t and are widened by the builders.
// A to-many relationship is std::optional<std::vector<...>>: absent relationship vs empty one.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GenresInfoRow {
    CORVANE_GENRES_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct PersonInfoRow {
    CORVANE_PERSON_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

// job holds the raw text of a CreditJob.
struct CreditInfoRow {
    CORVANE_CREDIT_INFO_FIELDS(CORVANE_ROW_MEMBER)
    std::optional<PersonInfoRow> person;
};

// The pictures of one movie of a collection.
struct CollectionMovieImagesRow {
    std::optional<URL> posterImage;
    std::optional<URL> backdropImage;
};

struct MovieCollectionInfoRow {
    CORVANE_MOVIE_COLLECTION_INFO_FIELDS(CORVANE_ROW_MEMBER)
    // Members of the movies relationship: their number. Absent relationship: nullopt.
    std::optional<int64_t> moviesCount;
    // Their pictures in stored order; only the snapshots taken for tiles fill them.
    std::vector<CollectionMovieImagesRow> movieImages;
};

struct MovieInfoRow {
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_ROW_MEMBER)
    std::optional<MovieCollectionInfoRow> collection;
    std::optional<std::vector<GenresInfoRow>> genres;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct TVEpisodeInfoRow {
    CORVANE_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_MEMBER)
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct TVSeasonInfoRow {
    CORVANE_TV_SEASON_INFO_FIELDS(CORVANE_ROW_MEMBER)
    std::optional<std::vector<TVEpisodeInfoRow>> episodes;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct TVInfoRow {
    CORVANE_TV_INFO_FIELDS(CORVANE_ROW_MEMBER)
    // The seasonNumber values the members of the mediaItems relationship have, each once, in no
    // particular order.
    std::optional<std::vector<int16_t>> mediaItemSeasonNumbers;
    std::optional<std::vector<GenresInfoRow>> genres;
    std::optional<std::vector<TVSeasonInfoRow>> seasons;
    std::optional<std::vector<CreditInfoRow>> credits;
};

struct MediaInfoRow {
    CORVANE_MEDIA_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalMovieInfoRow {
    CORVANE_LOCAL_MOVIE_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVEpisodeInfoRow {
    CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVSeasonInfoRow {
    CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVInfoRow {
    CORVANE_LOCAL_TV_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

// One side file next to the media. localPath is below the Documents folder (made absolute with
// absolutePathFromDocuments); fileType is "nfo" or "image"; imageType a LocalInfoImageType text.
struct LocalScrapperFileInfoRow {
    CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS(CORVANE_ROW_MEMBER)
    // The folder of a Local source that lies outside Documents, when the record is of one: its
    // localPath is then the user's own absolute path.
    std::optional<std::string> outsideSourceFolder;

    // The file the record points at; "" when none is usable.
    std::string absoluteLocalPath() const;

    // For an image named "season<N>-...", N; absent otherwise. Matched without regard to case,
    // so "Season01-poster.jpg" counts as well as "season01-poster.jpg".
    std::optional<int64_t> imageSeasonNumber() const;
    bool isSeasonImage() const {
        auto season = imageSeasonNumber();
        return season && *season >= 0;
    }
};

struct MediaItemRow {
    CORVANE_MEDIA_ITEM_FIELDS(CORVANE_ROW_MEMBER)

    std::optional<MediaInfoRow> localInfo;
    std::optional<TVInfoRow> tvInfo; // only its scalar attributes are read here
    std::optional<MovieInfoRow> movieInfo;
    std::optional<LocalMovieInfoRow> localMovieInfo;
    std::optional<LocalTVInfoRow> localTVInfo;
    std::optional<LocalTVEpisodeInfoRow> localTVEpisodeInfo;
    std::optional<LocalTVSeasonInfoRow> localTVSeasonInfo;
    std::vector<LocalScrapperFileInfoRow> localImagesList;
};
