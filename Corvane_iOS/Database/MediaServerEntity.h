#pragma once
// One saved media-server account. username, password, token and plexAccessToken hold the app's
// string cipher text: the store encrypts them into the record before they reach the row.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaServer;

#include <memory>
#include <optional>
#include <string>
#include <vector>


class MediaServerEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaServerEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    // Copies every field of the record onto the row; sets nothing else and saves nothing.
    void fill(const MediaServer& from);
};
