/*
 * Describes the season row to the object model, links it to other rows and fills it from a plain
 * record. entityDescription states the attributes and the two to-one relationships, and the
 * relationship accessors reach those by the same string names. fill copies plain values only, so a
 * caller that wants the scrapper file or the show attached calls the two relationship setters as
 * well.
 */
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"

#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Model/LocalTVSeasonInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription LocalTVSeasonInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // These names must equal the strings given to toOneAs and setToOne below; the compiler does
    // not compare them, so rename both together.
    e.relationships = {
        {"localScrapperFileInfo", "LocalScrapperFileInfoEntity", "localTVSeasonInfo", false, false},
        {"tv", "LocalTVInfoEntity", "", false, false},
    };
    e.instantiate = [] { return std::make_shared<LocalTVSeasonInfoEntity>(); };
    return e;
}

std::shared_ptr<LocalScrapperFileInfoEntity> LocalTVSeasonInfoEntity::localScrapperFileInfo() const { return toOneAs<LocalScrapperFileInfoEntity>("localScrapperFileInfo"); }
void LocalTVSeasonInfoEntity::setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { setToOne("localScrapperFileInfo", value); }

std::shared_ptr<LocalTVInfoEntity> LocalTVSeasonInfoEntity::tv() const { return toOneAs<LocalTVInfoEntity>("tv"); }
void LocalTVSeasonInfoEntity::setTv(const std::shared_ptr<LocalTVInfoEntity>& value) { setToOne("tv", value); }

void LocalTVSeasonInfoEntity::fill(const LocalTVSeasonInfo& from) {
    setId(from.id);
    setSeasonNumber(from.seasonNumber);
    setName(from.name);
    setOverview(from.overview);
    setReleaseDate(from.releaseDate);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
