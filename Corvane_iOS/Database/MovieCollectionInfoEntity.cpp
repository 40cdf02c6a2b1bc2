/*
 * Describes the MovieCollectionInfoEntity row, manages its movies and copies a
 * MediaItemMovieCollectionInfo record onto it. A new row goes through fill, which sets the lasting
 * fields and then calls update; a row found again goes through update alone.
 */
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"

#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"

namespace {
// Turns typed row pointers into base-class pointers for the to-many helpers, keeping order,
// duplicates and null entries.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription MovieCollectionInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_MOVIE_COLLECTION_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // The other end is the to-one collection of MovieInfoEntity, so a movie belongs to at most one
    // collection.
    e.relationships = {
        {"movies", "MovieInfoEntity", "collection", true, true},
    };
    e.instantiate = [] { return std::make_shared<MovieCollectionInfoEntity>(); };
    return e;
}

std::vector<std::shared_ptr<MovieInfoEntity>> MovieCollectionInfoEntity::movies() const { return toManyAs<MovieInfoEntity>("movies"); }
void MovieCollectionInfoEntity::addMoviesObject(const std::shared_ptr<MovieInfoEntity>& value) { addToMany("movies", value); }
void MovieCollectionInfoEntity::addMovies(const std::vector<std::shared_ptr<MovieInfoEntity>>& values) { addToMany("movies", rows(values)); }
void MovieCollectionInfoEntity::removeMoviesObject(const std::shared_ptr<MovieInfoEntity>& value) { removeFromMany("movies", value); }
void MovieCollectionInfoEntity::setMovies(const std::vector<std::shared_ptr<MovieInfoEntity>>& values) { setToMany("movies", rows(values)); }

void MovieCollectionInfoEntity::fill(const MediaItemMovieCollectionInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    // tmdbID is set here and not in update, so refreshing a found row leaves it as it was.
    setTmdbID(from.tmdbID);
    update(from);
}

void MovieCollectionInfoEntity::update(const MediaItemMovieCollectionInfo& from) {
    setUpdateDate(from.updateDate);
    setBackdropImage(from.backdropImage);
    setName(from.name);
    setOverview(from.overview);
    setPosterImage(from.posterImage);
}
