#pragma once
// One favourite; refers to its media item by id.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Corvane_iOS/Database/EntityAttributes.h"
#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FavoriteMediaItem;

class FavoriteMediaItemEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "FavoriteMediaItemEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_FAVORITE_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_FAVORITE_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    // Every field; an absent TMDB id is stored as -1. A record without an id gets one derived
    // from its contents, so filling twice from it gives one id.
    void fill(const FavoriteMediaItem& from);
};
