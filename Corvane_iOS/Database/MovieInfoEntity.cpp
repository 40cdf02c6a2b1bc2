#include "Corvane_iOS/Database/MovieInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription MovieInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_MOVIE_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"collection", "MovieCollectionInfoEntity", "movies", false, false},
        {"credits", "CreditInfoEntity", "movie", true, true},
        {"genres", "GenresInfoEntity", "movies", true, true},
        {"mediaItems", "MediaItemEntity", "movieInfo", true, true},
    };
    e.instantiate = [] { return std::make_shared<MovieInfoEntity>(); };
    return e;
}

std::shared_ptr<MovieCollectionInfoEntity> MovieInfoEntity::collection() const { return toOneAs<MovieCollectionInfoEntity>("collection"); }
void MovieInfoEntity::setCollection(const std::shared_ptr<MovieCollectionInfoEntity>& value) { setToOne("collection", value); }

std::vector<std::shared_ptr<CreditInfoEntity>> MovieInfoEntity::credits() const { return toManyAs<CreditInfoEntity>("credits"); }
void MovieInfoEntity::addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { addToMany("credits", value); }
void MovieInfoEntity::addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { addToMany("credits", rows(values)); }
void MovieInfoEntity::removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value) { removeFromMany("credits", value); }
void MovieInfoEntity::setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values) { setToMany("credits", rows(values)); }

std::vector<std::shared_ptr<GenresInfoEntity>> MovieInfoEntity::genres() const { return toManyAs<GenresInfoEntity>("genres"); }
void MovieInfoEntity::addGenresObject(const std::shared_ptr<GenresInfoEntity>& value) { addToMany("genres", value); }
void MovieInfoEntity::addGenres(const std::vector<std::shared_ptr<GenresInfoEntity>>& values) { addToMany("genres", rows(values)); }
void MovieInfoEntity::removeGenresObject(const std::shared_ptr<GenresInfoEntity>& value) { removeFromMany("genres", value); }
void MovieInfoEntity::setGenres(const std::vector<std::shared_ptr<GenresInfoEntity>>& values) { setToMany("genres", rows(values)); }

std::vector<std::shared_ptr<MediaItemEntity>> MovieInfoEntity::mediaItems() const { return toManyAs<MediaItemEntity>("mediaItems"); }
void MovieInfoEntity::addMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value) { addToMany("mediaItems", value); }
void MovieInfoEntity::addMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values) { addToMany("mediaItems", rows(values)); }
void MovieInfoEntity::removeMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value) { removeFromMany("mediaItems", value); }
void MovieInfoEntity::setMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values) { setToMany("mediaItems", rows(values)); }

void MovieInfoEntity::fill(const MediaItemMovieInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    update(from);
}

// Also takes the record's tmdbID: an item's row is updated in place when it is matched again,
// possibly to another title.
void MovieInfoEntity::update(const MediaItemMovieInfo& from) {
    setUpdateDate(from.updateDate);
    setAdult(from.adult);
    setBackdropImage(from.backdropImage);
    setCertification(from.certification);
    setImdbID(from.imdbID);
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
