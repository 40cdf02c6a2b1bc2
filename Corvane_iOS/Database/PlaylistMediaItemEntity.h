#pragma once
// One entry of one or more playlists.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Corvane_iOS/Database/EntityAttributes.h"
#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PlaylistEntity;
struct PlaylistMediaItem;

class PlaylistMediaItemEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "PlaylistMediaItemEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    // As FavoriteMediaItemEntity::fill; the playlists are linked by the stores.
    void fill(const PlaylistMediaItem& from);

    std::vector<std::shared_ptr<PlaylistEntity>> playlists() const;
    void addPlaylistsObject(const std::shared_ptr<PlaylistEntity>& value);
    void addPlaylists(const std::vector<std::shared_ptr<PlaylistEntity>>& values);
    void removePlaylistsObject(const std::shared_ptr<PlaylistEntity>& value);
    void setPlaylists(const std::vector<std::shared_ptr<PlaylistEntity>>& values);
};
