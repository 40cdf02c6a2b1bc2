#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"

#include "Corvane_iOS/Database/PlaylistEntity.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription PlaylistMediaItemEntity::entityDescription() {
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"id", T::UUID, false, true},
        {"mediaItemId", T::UUID},
        {"tvTmdbId", T::Integer64},
        {"movieCollectionTmdbId", T::Integer64},
        {"type", T::String},
        {"backdropImage", T::URI},
        {"mediaItemPath", T::String},
        {"cloudDriveFileID", T::String},
        {"thumbnailImage", T::URI},
        {"createDate", T::Date},
        {"updateDate", T::Date},
    };
    e.relationships = {
        {"playlists", "PlaylistEntity", "mediaItems", true, true},
    };
    e.instantiate = [] { return std::make_shared<PlaylistMediaItemEntity>(); };
    return e;
}

std::vector<std::shared_ptr<PlaylistEntity>> PlaylistMediaItemEntity::playlists() const { return toManyAs<PlaylistEntity>("playlists"); }
void PlaylistMediaItemEntity::addPlaylistsObject(const std::shared_ptr<PlaylistEntity>& value) { addToMany("playlists", value); }
void PlaylistMediaItemEntity::addPlaylists(const std::vector<std::shared_ptr<PlaylistEntity>>& values) { addToMany("playlists", rows(values)); }
void PlaylistMediaItemEntity::removePlaylistsObject(const std::shared_ptr<PlaylistEntity>& value) { removeFromMany("playlists", value); }
void PlaylistMediaItemEntity::setPlaylists(const std::vector<std::shared_ptr<PlaylistEntity>>& values) { setToMany("playlists", rows(values)); }

