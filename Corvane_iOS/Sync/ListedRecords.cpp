// Playlist, playlist-entry and favourite records. Membership travels with the entry: a
// playlist record carries no entries, an entry lists its playlists.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

LocalMergeOutcome SyncRecordKind<Playlist>::merge(const Playlist& v, const MergeContext& context) {
    // The stored playlist is looked up by the incoming id, and byUpdateDate settles the outcome
    // from the two copies.
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchPlaylist(v.id));
}

LocalMergeOutcome SyncRecordKind<PlaylistMediaItem>::merge(const PlaylistMediaItem& v,
                                                           const MergeContext& context) {
    // The id is optional here and is the key of the look-up: without one there is no stored entry
    // to compare with, so the default outcome is returned and the store is not read.
    if (!v.id) return {};
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchPlaylistMediaItem(*v.id));
}

LocalMergeOutcome SyncRecordKind<FavoriteMediaItem>::merge(const FavoriteMediaItem& v,
                                                           const MergeContext& context) {
    if (!v.id) return {};
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchFavoriteMediaItem(*v.id));
}

SyncItem playlistMediaItemRecord(const PlaylistMediaItem& entry) {
    // The record is built only for an entry with an id. Otherwise the result is null, which a
    // caller must leave out of the items it submits.
    if (entry.id) return std::make_shared<PlaylistMediaItemRecord>(entry);
    CXLogger::warning("[SyncEngine] PlaylistMediaItem without id has no record, left out");
    return nullptr;
}

SyncItem favoriteMediaItemRecord(const FavoriteMediaItem& favorite) {
    // Same rule as for playlist entries: no id gives a warning and a null record.
    if (favorite.id) return std::make_shared<FavoriteMediaItemRecord>(favorite);
    CXLogger::warning("[SyncEngine] FavoriteMediaItem without id has no record, left out");
    return nullptr;
}
