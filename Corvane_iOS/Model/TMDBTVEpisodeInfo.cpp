/*
 * Builds an episode from its TMDB object; the season and show ids come from the caller and are not
 * looked up in the object.
 */
#include "Corvane_iOS/Model/TMDBTVEpisodeInfo.h"

#include "Corvane_iOS/Model/TMDBCreditList.h"
#include "Corvane_iOS/Model/TMDBJSON.h"

std::optional<TMDBTVEpisodeInfo> TMDBTVEpisodeInfo::fromJSON(const nlohmann::json& dict, int64_t seasonId,
                                                             int64_t tvId) {
    using namespace TMDBJSON;
    auto id = integer(dict, "id");
    auto number = integer(dict, "episode_number");
    if (!id || !number) return std::nullopt;
    TMDBTVEpisodeInfo e;
    e.id = *id;
    e.seasonId = seasonId;
    e.tvId = tvId;
    e.episodeNumber = *number;
    e.name = textOr(dict, "name", "title");
    e.overview = text(dict, "overview");
    e.stillPath = text(dict, "still_path");
    e.releaseDate = date(dict, "air_date");
    // Qualified because the local `number`, the episode's, hides the reader of that name.
    e.voteAverage = TMDBJSON::number(dict, "vote_average");
    // Guest stars and crew are read from the episode object itself, not from a nested "credits".
    e.credits = tmdbCreditList(dict, "guest_stars", CreditJob::GuestStar);
    return e;
}
