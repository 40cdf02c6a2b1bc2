/*
 * Describes the credit entity to the model and gives its relationships typed accessors over the
 * string-keyed calls of NSManagedObject. The attributes come from the shared field list, while the
 * relationships are written out by hand: a name in entityDescription() must be spelled the same in
 * the accessors below it. fill() and update() copy a credit record onto a row, the first by way of
 * the second.
 */
#include "Corvane_iOS/Database/CreditInfoEntity.h"

#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"

namespace {
// A vector of shared_ptr<T> does not convert to a vector of base pointers, though its elements do,
// so the list is rebuilt element by element. The order and any null pointers are kept.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

// Attributes are listed in field-list order, the order that also numbers the Attribute enum, so a
// position means the same in both. "credits" is the relationship's name on the other entity.
// movie, person and tv are read as single rows; tvEpisode and tvSeason are read as lists.
NSEntityDescription CreditInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_CREDIT_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"movie", "MovieInfoEntity", "credits", false, false},
        {"person", "PersonInfoEntity", "credits", false, false},
        {"tv", "TVInfoEntity", "credits", false, false},
        {"tvEpisode", "TVEpisodeInfoEntity", "credits", true, true},
        {"tvSeason", "TVSeasonInfoEntity", "credits", true, true},
    };
    e.instantiate = [] { return std::make_shared<CreditInfoEntity>(); };
    return e;
}

std::shared_ptr<MovieInfoEntity> CreditInfoEntity::movie() const { return toOneAs<MovieInfoEntity>("movie"); }
void CreditInfoEntity::setMovie(const std::shared_ptr<MovieInfoEntity>& value) { setToOne("movie", value); }

std::shared_ptr<PersonInfoEntity> CreditInfoEntity::person() const { return toOneAs<PersonInfoEntity>("person"); }
void CreditInfoEntity::setPerson(const std::shared_ptr<PersonInfoEntity>& value) { setToOne("person", value); }

std::shared_ptr<TVInfoEntity> CreditInfoEntity::tv() const { return toOneAs<TVInfoEntity>("tv"); }
void CreditInfoEntity::setTv(const std::shared_ptr<TVInfoEntity>& value) { setToOne("tv", value); }

// The name is singular because it is the relationship's own, but the result is a list; tvSeason()
// is the same.
std::vector<std::shared_ptr<TVEpisodeInfoEntity>> CreditInfoEntity::tvEpisode() const { return toManyAs<TVEpisodeInfoEntity>("tvEpisode"); }
void CreditInfoEntity::addTvEpisodeObject(const std::shared_ptr<TVEpisodeInfoEntity>& value) { addToMany("tvEpisode", value); }
void CreditInfoEntity::addTvEpisode(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values) { addToMany("tvEpisode", rows(values)); }
void CreditInfoEntity::removeTvEpisodeObject(const std::shared_ptr<TVEpisodeInfoEntity>& value) { removeFromMany("tvEpisode", value); }
void CreditInfoEntity::setTvEpisode(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values) { setToMany("tvEpisode", rows(values)); }

std::vector<std::shared_ptr<TVSeasonInfoEntity>> CreditInfoEntity::tvSeason() const { return toManyAs<TVSeasonInfoEntity>("tvSeason"); }
void CreditInfoEntity::addTvSeasonObject(const std::shared_ptr<TVSeasonInfoEntity>& value) { addToMany("tvSeason", value); }
void CreditInfoEntity::addTvSeason(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values) { addToMany("tvSeason", rows(values)); }
void CreditInfoEntity::removeTvSeasonObject(const std::shared_ptr<TVSeasonInfoEntity>& value) { removeFromMany("tvSeason", value); }
void CreditInfoEntity::setTvSeason(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values) { setToMany("tvSeason", rows(values)); }

// Sets what identifies a credit and is not rewritten later, then leaves the rest to update(), so a
// field that may change is copied in one place.
void CreditInfoEntity::fill(const MediaItemCreditInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    setTmdbCreditID(from.tmdbCreditID);
    update(from);
}

// Values are set without looking at what the row held, so an empty value in the record replaces a
// stored one. The job goes in as its raw value.
void CreditInfoEntity::update(const MediaItemCreditInfo& from) {
    setUpdateDate(from.updateDate);
    setCharacterName(from.characterName);
    setJob(rawValue(from.job));
    setName(from.name);
    setProfileImage(from.profileImage);
    setGender(from.gender);
}
