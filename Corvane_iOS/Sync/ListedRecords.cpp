// Playlist, playlist-entry and favourite records. Membership travels with the entry: a
// playlist record carries no entries, an entry lists its playlists.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

using namespace RecordKeys;

namespace {

// Keys 1 to 10 of an entry and of a favourite, alike.
template <class V> std::vector<Key<V>> listedKeys() {
    using L = ListedMediaItem;
    return {
        key<V>("mediaItemId", &L::mediaItemId, written, required),
        key<V>("tvTmdbId", &L::tvTmdbId, cleared, optional),
        key<V>("movieCollectionTmdbId", &L::movieCollectionTmdbId, cleared, optional),
        key<V>("type", &L::type, written, required),
        keyWith<V, L, std::optional<URL>, WebImageURL>("backdropImage", &L::backdropImage, cleared, optional),
        key<V>("mediaItemPath", &L::mediaItemPath, cleared, optional),
        key<V>("cloudDriveFileID", &L::cloudDriveFileID, cleared, optional),
        keyWith<V, L, std::optional<URL>, WebImageURL>("thumbnailImage", &L::thumbnailImage, cleared,
                                                       optional),
        key<V>("createDate", &L::createDate, cleared, optional),
        key<V>("updateDate", &L::updateDate, cleared, optional),
    };
}
} // namespace

const std::vector<Key<Playlist>>& SyncRecordKind<Playlist>::keys() {
    static const std::vector<Key<Playlist>>& keys = *new std::vector<Key<Playlist>>{
        key<Playlist>("name", &Playlist::name, written, required),
        key<Playlist>("createDate", &Playlist::createDate, cleared, optional),
        key<Playlist>("updateDate", &Playlist::updateDate, cleared, optional),
    };
    return keys;
}

LocalMergeOutcome SyncRecordKind<Playlist>::merge(const Playlist& v, const MergeContext& context) {
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchPlaylist(v.id));
}

const std::vector<Key<PlaylistMediaItem>>& SyncRecordKind<PlaylistMediaItem>::keys() {
    static const std::vector<Key<PlaylistMediaItem>>& keys = *[] {
        auto keys = new std::vector<Key<PlaylistMediaItem>>(listedKeys<PlaylistMediaItem>());
        keys->push_back(keyWith<PlaylistMediaItem, PlaylistMediaItem, std::optional<std::vector<Playlist>>,
                               PlaylistTexts>("relatedPlaylists", &PlaylistMediaItem::relatedPlaylists,
                                              written, OnRead::defaulted, std::vector<Playlist>{}));
        return keys;
    }();
    return keys;
}

LocalMergeOutcome SyncRecordKind<PlaylistMediaItem>::merge(const PlaylistMediaItem& v,
                                                           const MergeContext& context) {
    if (!v.id) return {};
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchPlaylistMediaItem(*v.id));
}

const std::vector<Key<FavoriteMediaItem>>& SyncRecordKind<FavoriteMediaItem>::keys() {
    static const std::vector<Key<FavoriteMediaItem>>& keys =
        *new std::vector<Key<FavoriteMediaItem>>(listedKeys<FavoriteMediaItem>());
    return keys;
}

LocalMergeOutcome SyncRecordKind<FavoriteMediaItem>::merge(const FavoriteMediaItem& v,
                                                           const MergeContext& context) {
    if (!v.id) return {};
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchFavoriteMediaItem(*v.id));
}

SyncItem playlistMediaItemRecord(const PlaylistMediaItem& entry) {
    if (entry.id) return std::make_shared<PlaylistMediaItemRecord>(entry);
    CXLogger::warning("[SyncEngine] PlaylistMediaItem without id has no record, left out");
    return nullptr;
}

SyncItem favoriteMediaItemRecord(const FavoriteMediaItem& favorite) {
    if (favorite.id) return std::make_shared<FavoriteMediaItemRecord>(favorite);
    CXLogger::warning("[SyncEngine] FavoriteMediaItem without id has no record, left out");
    return nullptr;
}
