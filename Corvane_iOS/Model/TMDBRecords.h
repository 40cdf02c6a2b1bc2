#pragma once
// Scraped TMDB records that the model's builders read, and the kind of a credit.
// Stand-in until the metadata scraper lands: plain values with the fields the builders read.

#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Scraper/FileNameExtractedMediaInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

enum class CreditJob { Director, Producer, Writer, Novel, Cast, GuestStar };
// Exact match of "director", "producer", "writer", "novel", "cast" or "guest star".
std::optional<CreditJob> CreditJobFromRawValue(std::string_view raw);
std::string rawValue(CreditJob job);
void to_json(nlohmann::json& j, CreditJob value);
void from_json(const nlohmann::json& j, CreditJob& value);

// Equal by id.
struct TMDBGenres {
    int64_t id = 0;
    std::optional<std::string> name;

    // One genre per entry of a TMDB "genres" array that has an integer "id".
    static std::vector<TMDBGenres> listFromJSON(const nlohmann::json& genres);

    bool operator==(const TMDBGenres& other) const { return id == other.id; }
};

struct TMDBCredit {
    std::optional<std::string> creditId;
    int64_t personId = 0;
    int64_t gender = 0;
    std::optional<std::string> name;
    std::optional<std::string> profilePath; // bare TMDB image path
    CreditJob job = CreditJob::Cast;
    std::optional<std::string> characterName;

    // From one object of a TMDB credit list; nothing when "id" is missing or not an integer.
    static std::optional<TMDBCredit> fromJSON(const nlohmann::json& object, CreditJob job);
    // The credit list of a TMDB answer's credits object, in array order: every "cast" entry as
    // Cast, every "guest_stars" entry as GuestStar, and a "crew" entry only when its "job",
    // lower-cased, is director, producer, writer or novel.
    static std::vector<TMDBCredit> listFromJSON(const nlohmann::json& credits);

    // Equal by creditId; two absent ids are equal, an absent one never equals a present one.
    bool operator==(const TMDBCredit& other) const { return creditId == other.creditId; }
};

struct TMDBMovieCollectionInfo {
    int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::vector<int64_t>> partIds;
};

struct TMDBMovieInfo {
    int64_t id = 0;
    std::optional<std::string> imdbId;
    std::optional<std::string> name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::string> logoPath;
    std::optional<std::string> releaseDate; // "yyyy-MM-dd"
    double popularity = 0;
    bool adult = false;
    double voteAverage = 0;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> certification;
    std::optional<std::vector<TMDBGenres>> genres;
    std::optional<std::vector<TMDBCredit>> credits;
    std::optional<TMDBMovieCollectionInfo> collection;
};

struct TMDBTVEpisodeInfo {
    int64_t id = 0;
    int64_t seasonId = 0;
    int64_t tvId = 0;
    int64_t episodeNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<std::string> stillPath;
    std::optional<std::string> releaseDate;
    double voteAverage = 0;
    std::optional<std::vector<TMDBCredit>> credits;
};

struct TMDBTVSeasonsInfo {
    int64_t id = 0;
    int64_t tvId = 0;
    int64_t seasonNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> releaseDate;
    std::optional<std::vector<TMDBCredit>> credits;
    std::optional<std::vector<TMDBTVEpisodeInfo>> episodes;
    double voteAverage = 0;
};

struct TMDBTVInfo {
    int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::string> logoPath;
    std::optional<std::string> releaseDate;
    double popularity = 0;
    bool adult = false;
    double voteAverage = 0;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> certification;
    std::optional<std::vector<TMDBGenres>> genres;
    std::optional<std::vector<TMDBCredit>> credits;
    std::optional<TMDBTVSeasonsInfo> currentSeason;
    std::optional<std::vector<TMDBTVSeasonsInfo>> allSeasons;
    std::optional<std::vector<int64_t>> seasonNumbers;
};

struct TMDBScrapeResult {
    MediaType mediaType = MediaType::Video;
    std::optional<TMDBMovieInfo> movieInfo;
    std::optional<TMDBTVInfo> tvInfo;
    std::optional<FileNameExtractedMediaInfo> fileNameExtractedMediaInfo;
    bool isScrapeFailed = false;
};
