/*
 * Describes the season row to the store and moves data onto it. entityDescription gives the entity
 * its attributes, its links and a way to build an instance, while the relationship accessors hand
 * those same link names to the NSManagedObject helpers. Copying a MediaItemTVSeasonInfo goes
 * through fill for a new row or update for one that exists, and fill ends in update so that the
 * shared attributes are written in one place. Link names are plain strings here, so renaming one
 * means changing the description and its accessors together.
 */
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

namespace {
// Builds a new vector of base pointers, because a vector of derived shared_ptrs does not convert
// to one of base shared_ptrs by itself. The conversion needs the complete entity types, hence the
// entity headers above.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription TVSeasonInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_TV_SEASON_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"credits", "CreditInfoEntity", "tvSeason", true, true},
        {"episodes", "TVEpisodeInfoEntity", "season", true, true},
        {"tv", "TVInfoEntity", "seasons", false, false},
    };
    e.instantiate = [] { return std::make_shared<TVSeasonInfoEntity>(); };
    return e;
}

std::vector<std::shared_ptr<CreditInfoEntity>> TVSeasonInfoEntity::credits() const { return toManyAs<CreditInfoEntity>("credits"); }
void TVSeasonInfoEntity::addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { addToMany("credits", value); }
void TVSeasonInfoEntity::addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { addToMany("credits", rows(values)); }
void TVSeasonInfoEntity::removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { removeFromMany("credits", value); }
void TVSeasonInfoEntity::setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { setToMany("credits", rows(values)); }

std::vector<std::shared_ptr<TVEpisodeInfoEntity>> TVSeasonInfoEntity::episodes() const { return toManyAs<TVEpisodeInfoEntity>("episodes"); }
void TVSeasonInfoEntity::addEpisodesObject(const std::shared_ptr<TVEpisodeInfoEntity>& value) { addToMany("episodes", value); }
void TVSeasonInfoEntity::addEpisodes(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values) { addToMany("episodes", rows(values)); }
void TVSeasonInfoEntity::removeEpisodesObject(const std::shared_ptr<TVEpisodeInfoEntity>& value) { removeFromMany("episodes", value); }
void TVSeasonInfoEntity::setEpisodes(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values) { setToMany("episodes", rows(values)); }

std::shared_ptr<TVInfoEntity> TVSeasonInfoEntity::tv() const { return toOneAs<TVInfoEntity>("tv"); }
void TVSeasonInfoEntity::setTv(const std::shared_ptr<TVInfoEntity>& value) { setToOne("tv", value); }

void TVSeasonInfoEntity::fill(const MediaItemTVSeasonInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    setTmdbID(from.tmdbID);
    update(from);
}

// Each assignment is unconditional, so an absent optional in the record clears the stored value.
// tmdbID is left out on purpose of the split with fill: a row keeps the one it was filled with.
void TVSeasonInfoEntity::update(const MediaItemTVSeasonInfo& from) {
    setUpdateDate(from.updateDate);
    setName(from.name);
    setOverview(from.overview);
    setPosterImage(from.posterImage);
    setReleaseDate(from.releaseDate);
    setSeasonNumber(from.seasonNumber);
    setVoteAverage(from.voteAverage);
}
