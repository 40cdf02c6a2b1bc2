/*
 * Describes the row of a playlist entry and links it to the playlists that hold it, since one
 * entry can belong to several. The attributes come from a PlaylistMediaItem through a helper,
 * while the links are made separately through the playlists methods.
 */
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"

#include "Corvane_iOS/Database/ListedMediaItemFill.h"

#include "Corvane_iOS/Database/PlaylistEntity.h"

namespace {
// Copies the pointers, not the rows: the result refers to the same playlist objects as the input.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>>
rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
} // namespace

NSEntityDescription PlaylistMediaItemEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    // The header's Attribute enum expands the same field list, which keeps the positions in step
    // with this order.
    e.attributes = {CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"playlists", "PlaylistEntity", "mediaItems", true, true},
    };
    e.instantiate = [] { return std::make_shared<PlaylistMediaItemEntity>(); };
    return e;
}

std::vector<std::shared_ptr<PlaylistEntity>> PlaylistMediaItemEntity::playlists() const {
    return toManyAs<PlaylistEntity>("playlists");
}
void PlaylistMediaItemEntity::addPlaylistsObject(const std::shared_ptr<PlaylistEntity>& value) {
    addToMany("playlists", value);
}
void PlaylistMediaItemEntity::addPlaylists(const std::vector<std::shared_ptr<PlaylistEntity>>& values) {
    addToMany("playlists", rows(values));
}
void PlaylistMediaItemEntity::removePlaylistsObject(const std::shared_ptr<PlaylistEntity>& value) {
    removeFromMany("playlists", value);
}
void PlaylistMediaItemEntity::setPlaylists(const std::vector<std::shared_ptr<PlaylistEntity>>& values) {
    setToMany("playlists", rows(values));
}

// Leaves the work to fillListedMediaItem, so a change to the copied fields belongs in that helper.
void PlaylistMediaItemEntity::fill(const PlaylistMediaItem& from) {
    fillListedMediaItem(*this, from);
}
