/*
 * Converts one episode record between its stored row, its in-memory value and its JSON form. A row
 * becomes a value through fromEntity, while to_json and from_json carry that value under matching
 * keys, so a field added to the struct has to be added in all three places.
 */
#include "Corvane_iOS/Model/LocalTVEpisodeInfo.h"

#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

std::optional<LocalTVEpisodeInfo> LocalTVEpisodeInfo::fromEntity(const LocalTVEpisodeInfoRow& row) {
    // The id is optional in the row but not in the value, so this test must come before the
    // dereference below.
    if (!row.id) return std::nullopt;
    LocalTVEpisodeInfo info;
    info.id = *row.id;
    info.seasonNumber = row.seasonNumber;
    info.episodeNumber = row.episodeNumber;
    info.voteAverage = row.voteAverage;
    info.name = row.name;
    info.overview = row.overview;
    info.releaseDate = row.releaseDate;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    return info;
}

void to_json(nlohmann::json& j, const LocalTVEpisodeInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "episodeNumber", v.episodeNumber);
    put(j, "voteAverage", v.voteAverage);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "releaseDate", v.releaseDate);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

void from_json(const nlohmann::json& j, LocalTVEpisodeInfo& v) {
    // The shape check runs before any key is looked up.
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "episodeNumber", v.episodeNumber);
    get(j, "voteAverage", v.voteAverage);
    get(j, "name", v.name);
    get(j, "overview", v.overview);
    get(j, "releaseDate", v.releaseDate);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
}
