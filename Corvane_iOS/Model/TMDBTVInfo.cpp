/*
 * Builds a show from an envelope: the show itself lies under "tv", while "season_numbers" and
 * "current_season" lie beside it. Seasons are read after the plain fields, each given the show's
 * id first, and a show without a readable season is dropped. The genre reader also serves movies.
 */
#include "Corvane_iOS/Model/TMDBTVInfo.h"

#include "Corvane_iOS/Model/TMDBCreditList.h"
#include "Corvane_iOS/Model/TMDBJSON.h"
#include "Corvane_iOS/Model/TMDBLanguageRules.h"

using namespace TMDBJSON;

std::optional<std::vector<TMDBGenres>> tmdbGenres(const json& tmdb) {
    const json* list = listOfObjects(tmdb, "genres");
    if (!list) return std::nullopt;
    std::vector<TMDBGenres> genres;
    // Entries without an integer id are skipped, so a delivered list can end up empty but not
    // none.
    for (const auto& entry : *list)
        if (auto id = integer(entry, "id")) genres.push_back(TMDBGenres{*id, text(entry, "name")});
    return genres;
}

std::optional<TMDBTVInfo> TMDBTVInfo::fromJSON(const json& dict) {
    const json* show = object(dict, "tv");
    if (!show) return std::nullopt;
    auto id = integer(*show, "id");
    if (!id) return std::nullopt;
    auto language = TMDBLanguageRules::current();

    TMDBTVInfo tv;
    tv.id = *id;
    tv.name = text(*show, "name");
    tv.originalName = text(*show, "original_name");
    tv.overview = text(*show, "overview");
    tv.posterPath = text(*show, "poster_path");
    tv.backdropPath = text(*show, "backdrop_path");
    tv.logoPath = TMDBLanguageRules::logoPath(*show, language);
    tv.releaseDate = date(*show, "first_air_date");
    tv.popularity = number(*show, "popularity");
    tv.adult = boolean(*show, "adult");
    tv.voteAverage = number(*show, "vote_average");
    if (auto countries = listOfTexts(*show, "origin_country"); countries && !countries->empty())
        tv.originalCountry = countries->front();
    tv.originalLanguage = text(*show, "original_language");
    tv.genres = tmdbGenres(*show);
    tv.certification =
        TMDBLanguageRules::certification(*show, "content_ratings", "results", "rating", language);
    if (const json* credits = object(*show, "credits")) tv.credits = tmdbCreditList(*credits);
    tv.seasonNumbers = listOfIntegers(dict, "season_numbers");

    // The id check above proves that the key exists, so the pointer is not null.
    const json& showId = *value(*show, "id");
    if (const json* seasons = listOfObjects(*show, "seasons")) {
        std::vector<TMDBTVSeasonsInfo> all;
        // Each entry is copied because "tv_id" is written into it and the source is const; a
        // delivered "tv_id" is overwritten.
        for (json entry : *seasons) {
            entry["tv_id"] = showId;
            if (auto season = TMDBTVSeasonsInfo::fromJSON(entry)) all.push_back(std::move(*season));
        }
        tv.allSeasons = std::move(all);
    }
    if (const json* current = object(dict, "current_season")) {
        json entry = *current;
        entry["tv_id"] = showId;
        tv.currentSeason = TMDBTVSeasonsInfo::fromJSON(entry);
    }
    // An empty allSeasons does not count: "seasons" of [] with no "current_season" gives none,
    // even with a valid id.
    bool anySeason = tv.allSeasons && !tv.allSeasons->empty();
    if (!anySeason && !tv.currentSeason) return std::nullopt;

    // Done last, so the rule's log line is written only for a show that is kept.
    tv.name = TMDBLanguageRules::correctedName(*show, tv.name, language, "TV");
    return tv;
}
