#pragma once
// One playlist.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Corvane_iOS/Database/EntityAttributes.h"
#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PlaylistMediaItemEntity;
struct Playlist;

class PlaylistEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "PlaylistEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_PLAYLIST_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_PLAYLIST_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    // Id, name and dates; the entries and their count are the stores' to link.
    void fill(const Playlist& from);

    std::vector<std::shared_ptr<PlaylistMediaItemEntity>> mediaItems() const;
    void addMediaItemsObject(const std::shared_ptr<PlaylistMediaItemEntity>& value);
    void addMediaItems(const std::vector<std::shared_ptr<PlaylistMediaItemEntity>>& values);
    void removeMediaItemsObject(const std::shared_ptr<PlaylistMediaItemEntity>& value);
    void setMediaItems(const std::vector<std::shared_ptr<PlaylistMediaItemEntity>>& values);
};
