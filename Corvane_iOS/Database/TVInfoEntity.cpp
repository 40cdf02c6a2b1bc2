#include "Corvane_iOS/Database/TVInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription TVInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_TV_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"credits", "CreditInfoEntity", "tv", true, true},
        {"genres", "GenresInfoEntity", "tvs", true, true},
        {"mediaItems", "MediaItemEntity", "tvInfo", true, true},
        {"seasons", "TVSeasonInfoEntity", "tv", true, true},
    };
    e.instantiate = [] { return std::make_shared<TVInfoEntity>(); };
    return e;
}

std::vector<std::shared_ptr<CreditInfoEntity>> TVInfoEntity::credits() const { return toManyAs<CreditInfoEntity>("credits"); }
void TVInfoEntity::addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { addToMany("credits", value); }
void TVInfoEntity::addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { addToMany("credits", rows(values)); }
void TVInfoEntity::removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { removeFromMany("credits", value); }
void TVInfoEntity::setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { setToMany("credits", rows(values)); }

std::vector<std::shared_ptr<GenresInfoEntity>> TVInfoEntity::genres() const { return toManyAs<GenresInfoEntity>("genres"); }
void TVInfoEntity::addGenresObject(const std::shared_ptr<GenresInfoEntity>& value) { addToMany("genres", value); }
void TVInfoEntity::addGenres(const std::vector<std::shared_ptr<GenresInfoEntity>>& values) { addToMany("genres", rows(values)); }
void TVInfoEntity::removeGenresObject(const std::shared_ptr<GenresInfoEntity>& value) { removeFromMany("genres", value); }
void TVInfoEntity::setGenres(const std::vector<std::shared_ptr<GenresInfoEntity>>& values) { setToMany("genres", rows(values)); }

std::vector<std::shared_ptr<MediaItemEntity>> TVInfoEntity::mediaItems() const { return toManyAs<MediaItemEntity>("mediaItems"); }
void TVInfoEntity::addMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value) { addToMany("mediaItems", value); }
void TVInfoEntity::addMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values) { addToMany("mediaItems", rows(values)); }
void TVInfoEntity::removeMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value) { removeFromMany("mediaItems", value); }
void TVInfoEntity::setMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values) { setToMany("mediaItems", rows(values)); }

std::vector<std::shared_ptr<TVSeasonInfoEntity>> TVInfoEntity::seasons() const { return toManyAs<TVSeasonInfoEntity>("seasons"); }
void TVInfoEntity::addSeasonsObject(const std::shared_ptr<TVSeasonInfoEntity>& value) { addToMany("seasons", value); }
void TVInfoEntity::addSeasons(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values) { addToMany("seasons", rows(values)); }
void TVInfoEntity::removeSeasonsObject(const std::shared_ptr<TVSeasonInfoEntity>& value) { removeFromMany("seasons", value); }
void TVInfoEntity::setSeasons(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values) { setToMany("seasons", rows(values)); }

void TVInfoEntity::fill(const MediaItemTVInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    update(from);
}

// Also takes the record's tmdbID: an item's row is updated in place when it is matched again,
// possibly to another title.
void TVInfoEntity::update(const MediaItemTVInfo& from) {
    setUpdateDate(from.updateDate);
    setAdult(from.adult);
    setBackdropImage(from.backdropImage);
    setCertification(from.certification);

    setLogoImage(from.logoImage);
    setName(from.name);
    setOriginalCountry(from.originalCountry);
    setOriginalLanguage(from.originalLanguage);
    setOriginalName(from.originalName);
    setOverview(from.overview);
    setPopularity(from.popularity);
    setPosterImage(from.posterImage);
    setReleaseDate(from.releaseDate);
    setTmdbID(from.tmdbID);
    setVoteAverage(from.voteAverage);
}
