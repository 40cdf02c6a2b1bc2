/*
 * Describes the show row to the Core Data model, connects it to its side file row, and copies a
 * LocalTVInfo record onto it.
 */
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"

#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Model/LocalTVInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription LocalTVInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_LOCAL_TV_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // The inverse, localTVInfo, is declared on LocalScrapperFileInfoEntity with this entity as its
    // destination; the two entries have to mirror each other.
    e.relationships = {
        {"localScrapperFileInfo", "LocalScrapperFileInfoEntity", "localTVInfo", false, false},
    };
    e.instantiate = [] { return std::make_shared<LocalTVInfoEntity>(); };
    return e;
}

std::shared_ptr<LocalScrapperFileInfoEntity> LocalTVInfoEntity::localScrapperFileInfo() const { return toOneAs<LocalScrapperFileInfoEntity>("localScrapperFileInfo"); }
void LocalTVInfoEntity::setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { setToOne("localScrapperFileInfo", value); }


// Each attribute is copied by its own line, so a field added to the list and the record also needs
// a line here, or rows will not receive its value.
void LocalTVInfoEntity::fill(const LocalTVInfo& from) {
    setId(from.id);
    setName(from.name);
    setOriginalName(from.originalName);
    setOverview(from.overview);
    setVoteAverage(from.voteAverage);
    setTmdbID(from.tmdbID);
    setCertification(from.certification);
    setGenres(from.genres);
    setReleaseDate(from.releaseDate);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
