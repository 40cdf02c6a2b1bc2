/*
 * Maps a TMDB movie object to a record in one pass. The id is checked first, as nothing is built
 * without it. The language setting is then read once and handed to the logo, rating and name
 * rules, so that all three follow the same language.
 */
#include "Corvane_iOS/Model/TMDBMovieInfo.h"

#include "Corvane_iOS/Model/TMDBCreditList.h"
#include "Corvane_iOS/Model/TMDBJSON.h"
#include "Corvane_iOS/Model/TMDBLanguageRules.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"

using namespace TMDBJSON;

std::optional<TMDBMovieInfo> TMDBMovieInfo::fromJSON(const json& dict) {
    auto id = integer(dict, "id");
    if (!id) return std::nullopt;
    auto language = TMDBLanguageRules::current();

    TMDBMovieInfo m;
    m.id = *id;
    m.imdbId = text(dict, "imdb_id");
    m.name = text(dict, "title");
    m.originalName = text(dict, "original_title");
    m.overview = text(dict, "overview");
    m.posterPath = text(dict, "poster_path");
    m.backdropPath = text(dict, "backdrop_path");
    m.logoPath = TMDBLanguageRules::logoPath(dict, language);
    m.releaseDate = date(dict, "release_date");
    m.popularity = number(dict, "popularity");
    m.adult = boolean(dict, "adult");
    m.voteAverage = number(dict, "vote_average");
    // Only the first company counts: if it has no country text, the later ones are not tried.
    if (const json* companies = listOfObjects(dict, "production_companies"); companies && !companies->empty())
        m.originalCountry = text(companies->front(), "origin_country");
    m.originalLanguage = text(dict, "original_language");
    m.genres = tmdbGenres(dict);
    m.certification =
        TMDBLanguageRules::certification(dict, "releases", "countries", "certification", language);
    // Without a "credits" object the field stays none; with one it is a list, possibly empty.
    if (const json* credits = object(dict, "credits")) m.credits = tmdbCreditList(*credits);
    if (const json* collection = object(dict, "belongs_to_collection"))
        m.collection = TMDBMovieCollectionInfo::fromJSON(*collection);

    m.name = TMDBLanguageRules::correctedName(dict, m.name, language, "Movie");
    return m;
}
