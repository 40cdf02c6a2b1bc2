/*
 * Describes the MovieInfoEntity row, defines its relationship methods and copies a
 * MediaItemMovieInfo record onto it. fill sets id and createDate and leaves the rest to update, so
 * new and rematched rows take their other attributes by one path.
 */
#include "Corvane_iOS/Database/MovieInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"

NSEntityDescription MovieInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_MOVIE_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // Each inverse name must match the other entity's table: mediaItems pairs with movieInfo,
    // collection with movies.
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

// Supplies the five credits methods the header declares; the capitalised argument forms method
// names such as addCreditsObject. The two uses below do the same for genres and mediaItems.
CORVANE_TO_MANY_DEFINITIONS(MovieInfoEntity, credits, Credits, CreditInfoEntity)

CORVANE_TO_MANY_DEFINITIONS(MovieInfoEntity, genres, Genres, GenresInfoEntity)

CORVANE_TO_MANY_DEFINITIONS(MovieInfoEntity, mediaItems, MediaItems, MediaItemEntity)

void MovieInfoEntity::fill(const MediaItemMovieInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    update(from);
}

// Also takes the record's tmdbID: an item's row is updated in place when it is matched again,
// possibly to another title.
void MovieInfoEntity::update(const MediaItemMovieInfo& from) {
    setUpdateDate(from.updateDate);
    // The field list that builds the description also drives this copy, so the two stay in step.
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_RECORD_STORE)
}
