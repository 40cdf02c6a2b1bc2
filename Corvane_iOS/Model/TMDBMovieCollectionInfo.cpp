/*
 * Builds a collection from its TMDB object; only a missing integer id refuses it, other fields
 * just stay none.
 */
#include "Corvane_iOS/Model/TMDBMovieCollectionInfo.h"

#include "Corvane_iOS/Model/TMDBJSON.h"

std::optional<TMDBMovieCollectionInfo> TMDBMovieCollectionInfo::fromJSON(const nlohmann::json& dict) {
    using namespace TMDBJSON;
    auto id = integer(dict, "id");
    if (!id) return std::nullopt;
    TMDBMovieCollectionInfo c;
    c.id = *id;
    c.name = textOr(dict, "name", "title");
    c.overview = text(dict, "overview");
    c.posterPath = text(dict, "poster_path");
    c.backdropPath = text(dict, "backdrop_path");
    // A delivered but empty list gives empty partIds, a missing one leaves none; a part without an
    // integer id is skipped.
    if (const json* parts = listOfObjects(dict, "parts")) {
        std::vector<int64_t> ids;
        for (const auto& part : *parts)
            if (auto partId = integer(part, "id")) ids.push_back(*partId);
        c.partIds = std::move(ids);
    }
    return c;
}
