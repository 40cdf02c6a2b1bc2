#pragma once
// The fill shared by favourite and playlist-entry rows, which store the same fields, and the
// store's match of playlist entries.

#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Foundation/UUID.h"

// The record's id, or for a record without one an id derived from its contents: a legacy record
// filled twice (a retried import) must not become two rows with two ids.
UUID storedIdOf(const ListedMediaItem& record);

template <class Entity> void fillListedMediaItem(Entity& e, const ListedMediaItem& from) {
    e.setId(storedIdOf(from));
    e.setMediaItemId(from.mediaItemId);
    e.setTvTmdbId(from.tvTmdbId.value_or(-1));
    e.setMovieCollectionTmdbId(from.movieCollectionTmdbId.value_or(-1));
    e.setType(rawValue(from.type));
    e.setBackdropImage(from.backdropImage);
    e.setMediaItemPath(from.mediaItemPath);
    e.setCloudDriveFileID(from.cloudDriveFileID);
    e.setThumbnailImage(from.thumbnailImage);
    e.setCreateDate(from.createDate);
    e.setUpdateDate(from.updateDate);
}

// One playlist entry: the same id, else the same kind and the same item. A show's or
// collection's TMDB id alone does not identify an entry: two seasons of one show are two.
bool isSamePlaylistEntry(const PlaylistMediaItem& stored, const PlaylistMediaItem& other);
