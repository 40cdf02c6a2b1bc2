/*
 * Reads one search hit from the proxy's JSON into a flat record. The kind decides which nested
 * object is read; after that shows and movies share one path, with key pairs such as "name" and
 * "title" covering their different spellings.
 */
#include "Corvane_iOS/Scraper/TMDBSearchResult.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/TMDBJSON.h"

std::optional<TMDBSearchResult> TMDBSearchResult::fromJSON(const nlohmann::json& dict) {
    using namespace TMDBJSON;
    auto kind = text(dict, "media_type");
    if (!kind) return std::nullopt;
    TMDBSearchResult r;
    const json* tmdb = nullptr;
    // The match is exact, so "tv" in lower case is rejected like an unknown kind.
    if (*kind == "TV") {
        r.mediaType = MediaType::TV;
        tmdb = object(dict, "tvShow");
    } else if (*kind == "MOVIE") {
        r.mediaType = MediaType::Movie;
        tmdb = object(dict, "movie");
    } else {
        return std::nullopt;
    }
    if (!tmdb) return std::nullopt;
    auto id = integer(*tmdb, "id");
    // The id is the one required field, as equality rests on it. Other fields may be missing
    // without losing the hit.
    if (!id) return std::nullopt;
    r.id = *id;
    r.name = textOr(*tmdb, "name", "title");
    r.originalName = textOr(*tmdb, "original_name", "original_title");
    r.overview = text(*tmdb, "overview");
    r.posterPath = text(*tmdb, "poster_path");
    r.backdropPath = text(*tmdb, "backdrop_path");
    // The key is chosen before the conversion: a release date that does not convert is not
    // replaced by the first air date.
    if (auto released = textOr(*tmdb, "release_date", "first_air_date"))
        r.releaseDate = isoDateToYearMonthDay(*released);
    r.popularity = number(*tmdb, "popularity");
    r.adult = boolean(*tmdb, "adult");
    r.voteAverage = number(*tmdb, "vote_average");
    r.originalCountry = listOfTexts(*tmdb, "origin_country");
    r.originalLanguage = text(*tmdb, "original_language");
    return r;
}
