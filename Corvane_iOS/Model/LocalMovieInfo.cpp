/*
 * Converts a movie record to and from JSON, one key per field, through the shared put and get
 * helpers. Both functions list the same twelve keys, spelled like the fields, so a field added to
 * one has to be added to the other or its value is lost on the way through.
 */
#include "Corvane_iOS/Model/LocalMovieInfo.h"

#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

void to_json(nlohmann::json& j, const LocalMovieInfo& v) {
    // Starting from a fresh object drops whatever j held before, so no stale key survives.
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "name", v.name);
    put(j, "overview", v.overview);
    put(j, "originalCountry", v.originalCountry);
    put(j, "originalName", v.originalName);
    put(j, "voteAverage", v.voteAverage);
    put(j, "tmdbID", v.tmdbID);
    put(j, "certification", v.certification);
    put(j, "genres", v.genres);
    put(j, "releaseDate", v.releaseDate);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

void from_json(const nlohmann::json& j, LocalMovieInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "name", v.name);
    get(j, "overview", v.overview);
    get(j, "originalCountry", v.originalCountry);
    get(j, "originalName", v.originalName);
    get(j, "voteAverage", v.voteAverage);
    get(j, "tmdbID", v.tmdbID);
    get(j, "certification", v.certification);
    get(j, "genres", v.genres);
    get(j, "releaseDate", v.releaseDate);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
}
