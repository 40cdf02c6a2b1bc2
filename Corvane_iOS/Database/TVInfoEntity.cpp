/*
 * Describes the TV show row, defines its four to-many relationships and copies MediaItemTVInfo
 * records into it. The field list macro supplies the attribute description here and the positions
 * and accessors in the header, and it also drives the copying in update. fill adds the id and
 * createDate for a new row.
 */
#include "Corvane_iOS/Database/TVInfoEntity.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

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

// Names a relationship that entityDescription lists and the header declares, so the three places
// must change together.
CORVANE_TO_MANY_DEFINITIONS(TVInfoEntity, credits, Credits, CreditInfoEntity)

CORVANE_TO_MANY_DEFINITIONS(TVInfoEntity, genres, Genres, GenresInfoEntity)

CORVANE_TO_MANY_DEFINITIONS(TVInfoEntity, mediaItems, MediaItems, MediaItemEntity)

CORVANE_TO_MANY_DEFINITIONS(TVInfoEntity, seasons, Seasons, TVSeasonInfoEntity)

void TVInfoEntity::fill(const MediaItemTVInfo& from) {
    // The id and createDate are set only here; update leaves them alone.
    setId(from.id);
    setCreateDate(from.createDate);
    update(from);
}

// Also takes the record's tmdbID: an item's row is updated in place when it is matched again,
// possibly to another title.
void TVInfoEntity::update(const MediaItemTVInfo& from) {
    // Set apart from the field list below, as fill does with the id and createDate.
    setUpdateDate(from.updateDate);
    CORVANE_TV_INFO_FIELDS(CORVANE_RECORD_STORE)
}
