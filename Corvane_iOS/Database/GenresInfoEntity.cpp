#include "Corvane_iOS/Database/GenresInfoEntity.h"

#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription GenresInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_GENRES_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"movies", "MovieInfoEntity", "genres", true, true},
        {"tvs", "TVInfoEntity", "genres", true, true},
    };
    e.instantiate = [] { return std::make_shared<GenresInfoEntity>(); };
    return e;
}

std::vector<std::shared_ptr<MovieInfoEntity>> GenresInfoEntity::movies() const { return toManyAs<MovieInfoEntity>("movies"); }
void GenresInfoEntity::addMoviesObject(const std::shared_ptr<MovieInfoEntity>& value) { addToMany("movies", value); }
void GenresInfoEntity::addMovies(const std::vector<std::shared_ptr<MovieInfoEntity>>& values) { addToMany("movies", rows(values)); }
void GenresInfoEntity::removeMoviesObject(const std::shared_ptr<MovieInfoEntity>& value) { removeFromMany("movies", value); }
void GenresInfoEntity::setMovies(const std::vector<std::shared_ptr<MovieInfoEntity>>& values) { setToMany("movies", rows(values)); }

std::vector<std::shared_ptr<TVInfoEntity>> GenresInfoEntity::tvs() const { return toManyAs<TVInfoEntity>("tvs"); }
void GenresInfoEntity::addTvsObject(const std::shared_ptr<TVInfoEntity>& value) { addToMany("tvs", value); }
void GenresInfoEntity::addTvs(const std::vector<std::shared_ptr<TVInfoEntity>>& values) { addToMany("tvs", rows(values)); }
void GenresInfoEntity::removeTvsObject(const std::shared_ptr<TVInfoEntity>& value) { removeFromMany("tvs", value); }
void GenresInfoEntity::setTvs(const std::vector<std::shared_ptr<TVInfoEntity>>& values) { setToMany("tvs", rows(values)); }

void GenresInfoEntity::fill(const MediaItemGenresInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    setTmdbID(from.tmdbID);
    update(from);
}

void GenresInfoEntity::update(const MediaItemGenresInfo& from) {
    setUpdateDate(from.updateDate);
    setName(from.name);
}
