/*
 * Describes the episode row to the Core Data model, connects it to its side file row, and copies a
 * LocalTVEpisodeInfo record onto it.
 */
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"

#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Model/LocalTVEpisodeInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription LocalTVEpisodeInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"localScrapperFileInfo", "LocalScrapperFileInfoEntity", "localTVEpisodeInfo", false, false},
    };
    // Creates the concrete class, so a row made through this description has the typed accessors
    // and fill().
    e.instantiate = [] { return std::make_shared<LocalTVEpisodeInfoEntity>(); };
    return e;
}

// The string must equal the relationship name declared in entityDescription(), since the lookup is
// by name and the compiler cannot catch a mismatch.
std::shared_ptr<LocalScrapperFileInfoEntity> LocalTVEpisodeInfoEntity::localScrapperFileInfo() const { return toOneAs<LocalScrapperFileInfoEntity>("localScrapperFileInfo"); }
void LocalTVEpisodeInfoEntity::setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { setToOne("localScrapperFileInfo", value); }

// Season and episode numbers are copied as plain values; no season or show row is looked up from
// them here.
void LocalTVEpisodeInfoEntity::fill(const LocalTVEpisodeInfo& from) {
    setId(from.id);
    setSeasonNumber(from.seasonNumber);
    setEpisodeNumber(from.episodeNumber);
    setVoteAverage(from.voteAverage);
    setName(from.name);
    setOverview(from.overview);
    setReleaseDate(from.releaseDate);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
