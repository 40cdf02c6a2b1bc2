/*
 * Builds a season value from one JSON object in three steps: check the required keys, read the
 * fields, credits and episodes, then derive the mean vote and the director list. The last step
 * works on the episodes already read and sorted, so it has to stay after them. A record that fails
 * the key check yields nothing, while a missing optional field leaves that field empty.
 */
#include "Corvane_iOS/Model/TMDBTVSeasonsInfo.h"

#include "Corvane_iOS/Model/TMDBCreditList.h"
#include "Corvane_iOS/Model/TMDBJSON.h"

#include <algorithm>

std::optional<TMDBTVSeasonsInfo> TMDBTVSeasonsInfo::fromJSON(const nlohmann::json& dict) {
    using namespace TMDBJSON;
    // "episodes" needs only to be present here: a value that is no list of objects still gives a
    // season, with its episodes left empty.
    if (!has(dict, "tv_id") || !has(dict, "episodes") || !has(dict, "season_number")) return std::nullopt;
    auto id = integer(dict, "id");
    auto tvId = integer(dict, "tv_id");
    auto seasonNumber = integer(dict, "season_number");
    if (!id || !tvId || !seasonNumber) return std::nullopt;

    TMDBTVSeasonsInfo s;
    s.id = *id;
    s.tvId = *tvId;
    s.seasonNumber = *seasonNumber;
    s.name = textOr(dict, "name", "title");
    s.overview = text(dict, "overview");
    s.posterPath = text(dict, "poster_path");
    s.releaseDate = date(dict, "air_date");
    if (const json* credits = object(dict, "credits")) s.credits = tmdbCreditList(*credits);

    if (const json* list = listOfObjects(dict, "episodes")) {
        std::vector<TMDBTVEpisodeInfo> episodes;
        for (const auto& entry : *list)
            if (auto episode = TMDBTVEpisodeInfo::fromJSON(entry, s.id, s.tvId))
                episodes.push_back(std::move(*episode));
        std::stable_sort(episodes.begin(), episodes.end(),
                         [](const auto& a, const auto& b) { return a.episodeNumber < b.episodeNumber; });
        s.episodes = std::move(episodes);
    }

    double sum = 0;
    int count = 0;
    std::vector<TMDBCredit> directors;
    for (const auto& episode : s.episodes.value_or(std::vector<TMDBTVEpisodeInfo>{})) {
        if (episode.voteAverage > 0) {
            sum += episode.voteAverage;
            ++count;
        }
        for (const auto& credit : episode.credits.value_or(std::vector<TMDBCredit>{}))
            if (credit.job == CreditJob::Director &&
                std::find(directors.begin(), directors.end(), credit) == directors.end())
                directors.push_back(credit);
    }
    // Votes of 8, 0 and 6 give 14 / 2 = 7; with no positive vote the count is 0 and the division
    // is skipped.
    s.voteAverage = count ? sum / count : 0;
    // Directors join an existing credits list; a season without one keeps its credits empty.
    if (s.credits) s.credits->insert(s.credits->end(), directors.begin(), directors.end());
    return s;
}
