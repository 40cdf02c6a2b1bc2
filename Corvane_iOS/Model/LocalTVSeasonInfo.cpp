/*
 * Converts one season record between its stored row, its in-memory value and its JSON form. The
 * three functions list the fields by hand, and a field missed in one of them is silently lost on
 * that path.
 */
#include "Corvane_iOS/Model/LocalTVSeasonInfo.h"

#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

std::optional<LocalTVSeasonInfo> LocalTVSeasonInfo::fromEntity(const LocalTVSeasonInfoRow& row) {
    // Rows may lack an id but values may not, so the row is refused before the id is dereferenced.
    if (!row.id) return std::nullopt;
    LocalTVSeasonInfo info;
    info.id = *row.id;
    info.seasonNumber = row.seasonNumber;
    info.name = row.name;
    info.overview = row.overview;
    info.releaseDate = row.releaseDate;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    return info;
}

void to_json(nlohmann::json& j, const LocalTVSeasonInfo& v) {
    // Starting from a fresh object drops whatever j held before.
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "releaseDate", v.releaseDate);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

void from_json(const nlohmann::json& j, LocalTVSeasonInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "name", v.name);
    get(j, "overview", v.overview);
    get(j, "releaseDate", v.releaseDate);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
}
