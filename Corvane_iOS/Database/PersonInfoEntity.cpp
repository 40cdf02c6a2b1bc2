/*
 * Describes the person row to the object model and copies MediaItemPersonInfo records into it. A
 * new row goes through fill, which ends by calling update; a row found again goes through update
 * alone. The credits methods work on the relationship by its name, "credits", which must match the
 * description.
 */
#include "Corvane_iOS/Database/PersonInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"

namespace {
// A vector of shared_ptr<T> does not convert to a vector of base pointers, so a new one is built;
// its elements share ownership with the originals.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription PersonInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_PERSON_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"credits", "CreditInfoEntity", "person", true, true},
    };
    e.instantiate = [] { return std::make_shared<PersonInfoEntity>(); };
    return e;
}

std::vector<std::shared_ptr<CreditInfoEntity>> PersonInfoEntity::credits() const { return toManyAs<CreditInfoEntity>("credits"); }
void PersonInfoEntity::addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { addToMany("credits", value); }
void PersonInfoEntity::addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { addToMany("credits", rows(values)); }
void PersonInfoEntity::removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { removeFromMany("credits", value); }
void PersonInfoEntity::setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { setToMany("credits", rows(values)); }

void PersonInfoEntity::fill(const MediaItemPersonInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    // Set here and not in update, so a found row keeps the tmdbID it was filled with.
    setTmdbID(from.tmdbID);
    update(from);
}

void PersonInfoEntity::update(const MediaItemPersonInfo& from) {
    setUpdateDate(from.updateDate);
    setName(from.name);
    setProfileImage(from.profileImage);
    setGender(from.gender);
}
