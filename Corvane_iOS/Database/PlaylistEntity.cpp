/*
 * Describes the playlist row, fills it from a Playlist record and links it to its entries. The
 * link is many-to-many and is described on both sides: "mediaItems" here names "playlists" as its
 * counterpart, and PlaylistMediaItemEntity does the reverse, so a rename has to be made in both.
 */
#include "Corvane_iOS/Database/PlaylistEntity.h"

#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"

namespace {
// Widens typed pointers to NSManagedObject pointers for the to-many calls; needs the full entity
// class, hence its include above. An empty list stays empty.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>>
rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
} // namespace

NSEntityDescription PlaylistEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_PLAYLIST_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"mediaItems", "PlaylistMediaItemEntity", "playlists", true, true},
    };
    e.instantiate = [] { return std::make_shared<PlaylistEntity>(); };
    return e;
}

std::vector<std::shared_ptr<PlaylistMediaItemEntity>> PlaylistEntity::mediaItems() const {
    return toManyAs<PlaylistMediaItemEntity>("mediaItems");
}
void PlaylistEntity::addMediaItemsObject(const std::shared_ptr<PlaylistMediaItemEntity>& value) {
    addToMany("mediaItems", value);
}
void PlaylistEntity::addMediaItems(const std::vector<std::shared_ptr<PlaylistMediaItemEntity>>& values) {
    addToMany("mediaItems", rows(values));
}
void PlaylistEntity::removeMediaItemsObject(const std::shared_ptr<PlaylistMediaItemEntity>& value) {
    removeFromMany("mediaItems", value);
}
void PlaylistEntity::setMediaItems(const std::vector<std::shared_ptr<PlaylistMediaItemEntity>>& values) {
    setToMany("mediaItems", rows(values));
}

// Writes the id and createDate too, so calling it on an existing row replaces that row's identity.
void PlaylistEntity::fill(const Playlist& from) {
    setId(from.id);
    setName(from.name);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
