/*
 * Turns scrapper types, image roles and the local records of TV seasons and episodes into and out
 * of their stored and JSON forms. Rows come in through fromEntity, which gives none for a row
 * without an id; JSON comes in through from_json. Each record's reader and writer use one list of
 * keys, so the two have to change together.
 */
#include "Corvane_iOS/Model/LocalScrapperInfo.h"

#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

// The comparison is exact, so "Local" gives none just as an empty text does.
std::optional<ScrapperInfoType> ScrapperInfoTypeFromRawValue(std::string_view raw) {
    if (raw == "local") return ScrapperInfoType::local;
    if (raw == "online") return ScrapperInfoType::online;
    return std::nullopt;
}

std::string rawValue(ScrapperInfoType type) {
    return type == ScrapperInfoType::local ? "local" : "online";
}

void to_json(nlohmann::json& j, ScrapperInfoType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, ScrapperInfoType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = ScrapperInfoTypeFromRawValue(text);
    // Has to fail before type is dereferenced; the message quotes the text that was read.
    if (!type) ModelCoding::fail("no scrapper info type named \"" + text + "\"");
    value = *type;
}

// Has to accept exactly the words rawValue returns below, or a written role would not read back.
std::optional<LocalInfoImageType> LocalInfoImageTypeFromRawValue(std::string_view raw) {
    if (raw == "poster") return LocalInfoImageType::poster;
    if (raw == "logo") return LocalInfoImageType::logo;
    if (raw == "backdrop") return LocalInfoImageType::backdrop;
    if (raw == "thumbnail") return LocalInfoImageType::thumbnail;
    return std::nullopt;
}

std::string rawValue(LocalInfoImageType type) {
    // With no default label, a compiler that checks enum switches can point out a role added
    // without its word.
    switch (type) {
    case LocalInfoImageType::poster:
        return "poster";
    case LocalInfoImageType::logo:
        return "logo";
    case LocalInfoImageType::backdrop:
        return "backdrop";
    case LocalInfoImageType::thumbnail:
        return "thumbnail";
    }
    return "";
}

// Values are copied with no range check: season and episode numbers arrive as the row holds them.
std::optional<LocalTVEpisodeInfo> LocalTVEpisodeInfo::fromEntity(const LocalTVEpisodeInfoRow& row) {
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

// Follows the episode version, but copies no episode number or vote average.
std::optional<LocalTVSeasonInfo> LocalTVSeasonInfo::fromEntity(const LocalTVSeasonInfoRow& row) {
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
    // Has to come first, since the reads that follow look up keys in j and need an object.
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

void to_json(nlohmann::json& j, const LocalTVSeasonInfo& v) {
    // Replaces whatever j held, so keys of an earlier value do not linger.
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "releaseDate", v.releaseDate);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

// Reads the seven keys that to_json writes. An episodeNumber or voteAverage in the object is not
// looked at, so neither can make the reading fail.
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
