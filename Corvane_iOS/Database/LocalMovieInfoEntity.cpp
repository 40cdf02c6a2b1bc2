/*
 * Describes the movie row to the Core Data model, ties it to the side file row it belongs with,
 * and copies a LocalMovieInfo record onto it.
 */
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"

#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Model/LocalMovieInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription LocalMovieInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    // The same field list also expands to the Attribute enum and the accessors in the header,
    // which keeps descriptions and positions in one order.
    e.attributes = {CORVANE_LOCAL_MOVIE_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // The third string is the relationship on LocalScrapperFileInfoEntity that points back here,
    // so a rename must be made in both descriptions.
    e.relationships = {
        {"localScrapperFileInfo", "LocalScrapperFileInfoEntity", "localMovieInfo", false, false},
    };
    e.instantiate = [] { return std::make_shared<LocalMovieInfoEntity>(); };
    return e;
}

std::shared_ptr<LocalScrapperFileInfoEntity> LocalMovieInfoEntity::localScrapperFileInfo() const { return toOneAs<LocalScrapperFileInfoEntity>("localScrapperFileInfo"); }
void LocalMovieInfoEntity::setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { setToOne("localScrapperFileInfo", value); }


// Assigns without conditions, so refilling a used row replaces its earlier values instead of
// merging with them.
void LocalMovieInfoEntity::fill(const LocalMovieInfo& from) {
    setId(from.id);
    setName(from.name);
    setOverview(from.overview);
    setOriginalCountry(from.originalCountry);
    setOriginalName(from.originalName);
    setVoteAverage(from.voteAverage);
    setTmdbID(from.tmdbID);
    setCertification(from.certification);
    setGenres(from.genres);
    setReleaseDate(from.releaseDate);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
