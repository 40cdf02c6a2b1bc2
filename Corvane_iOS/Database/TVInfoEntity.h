#pragma once
// One TV show as matched online; shared by every episode file of the show.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaItemTVInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;
class GenresInfoEntity;
class MediaItemEntity;
class TVSeasonInfoEntity;

class TVInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "TVInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_TV_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_TV_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    CORVANE_TO_MANY_DECLARATIONS(credits, Credits, CreditInfoEntity)
    CORVANE_TO_MANY_DECLARATIONS(genres, Genres, GenresInfoEntity)
    CORVANE_TO_MANY_DECLARATIONS(mediaItems, MediaItems, MediaItemEntity)
    CORVANE_TO_MANY_DECLARATIONS(seasons, Seasons, TVSeasonInfoEntity)

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemTVInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemTVInfo& from);
};
