/*
 * Describes the episode row, copies MediaItemTVEpisodeInfo records into it and links it to its
 * season and credits. fill handles a new row and passes the changeable attributes on to update,
 * which is also the entry point for a row found again. Neither touches the relationships, so the
 * caller links the season and credits itself.
 */
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

namespace {
// Needed because vectors of derived and base pointers are unrelated types, even though the
// pointers themselves convert.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription TVEpisodeInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_TV_EPISODE_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // An episode has many credits but one season, and the accessors follow this: credits are read
    // with toManyAs and the season with toOneAs. Changing the kind of a relationship means
    // changing its accessors too.
    e.relationships = {
        {"credits", "CreditInfoEntity", "tvEpisode", true, true},
        {"season", "TVSeasonInfoEntity", "episodes", false, false},
    };
    e.instantiate = [] { return std::make_shared<TVEpisodeInfoEntity>(); };
    return e;
}

std::vector<std::shared_ptr<CreditInfoEntity>> TVEpisodeInfoEntity::credits() const { return toManyAs<CreditInfoEntity>("credits"); }
void TVEpisodeInfoEntity::addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { addToMany("credits", value); }
void TVEpisodeInfoEntity::addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { addToMany("credits", rows(values)); }
void TVEpisodeInfoEntity::removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { removeFromMany("credits", value); }
void TVEpisodeInfoEntity::setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { setToMany("credits", rows(values)); }

std::shared_ptr<TVSeasonInfoEntity> TVEpisodeInfoEntity::season() const { return toOneAs<TVSeasonInfoEntity>("season"); }
void TVEpisodeInfoEntity::setSeason(const std::shared_ptr<TVSeasonInfoEntity>& value) { setToOne("season", value); }

void TVEpisodeInfoEntity::fill(const MediaItemTVEpisodeInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    setTmdbID(from.tmdbID);
    // Shares the remaining attributes with update, so an attribute added there reaches new rows as
    // well.
    update(from);
}

// Leaves id, createDate and tmdbID as they are, so they stay as fill set them.
void TVEpisodeInfoEntity::update(const MediaItemTVEpisodeInfo& from) {
    setUpdateDate(from.updateDate);
    setEpisodeNumber(from.episodeNumber);
    setName(from.name);
    setOverview(from.overview);
    setReleaseDate(from.releaseDate);
    setStillImage(from.stillImage);
    setVoteAverage(from.voteAverage);
}
