#pragma once
// Snapshots of stored rows for the model's fromEntity builders: the store copies what a
// builder reads out of its row objects, inside a block on its context, and only the plain
// snapshot leaves the block. To-many relationships are always lists (empty when nothing is
// linked), as a stored row never has an absent one.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/NSError.h"

class FavoriteMediaItemEntity;
class FileSourceEntity;
class FileSourceProviderEntity;
class PlaylistEntity;
class PlaylistMediaItemEntity;
class LocalScrapperFileInfoEntity;
class LocalTVInfoEntity;
class LocalTVSeasonInfoEntity;
class MovieCollectionInfoEntity;
class PersonInfoEntity;
class MediaItemEntity;
class NSManagedObjectContext;
class TVInfoEntity;

namespace EntityRows {

FileSourceRow fileSource(const FileSourceEntity& entity);
FileSourceProviderRow fileSourceProvider(const FileSourceProviderEntity& entity);
// The item with its technical facts, movie (collection, genres, credits), side-file records
// and images; of its show only the show's own attributes.
MediaItemRow mediaItem(const MediaItemEntity& entity);
// What a tile shows of the item: the item as above without credits, its show with genres,
// seasons, episodes and its files' season numbers, and its collection's movies' pictures.
MediaItemRow tile(const MediaItemEntity& entity);
// The same for a tile of the whole show, which tells nothing of its seasons but their number:
// the show without its seasons and their episodes.
MediaItemRow showTile(const MediaItemEntity& entity);
// What the item's pictures are taken from: the item as in mediaItem(), its movie and show
// without any of their relationships.
MediaItemRow artwork(const MediaItemEntity& entity);
LocalTVSeasonInfoRow localTVSeason(const LocalTVSeasonInfoEntity& entity);
LocalTVInfoRow localTV(const LocalTVInfoEntity& entity);
LocalScrapperFileInfoRow localScrapperFileInfo(const LocalScrapperFileInfoEntity& entity);
// The collection with the number of its movies.
MovieCollectionInfoRow movieCollection(const MovieCollectionInfoEntity& entity);
PersonInfoRow person(const PersonInfoEntity& entity);
// A playlist, with its entries (each with its playlists, without their entries) when asked.
PlaylistRow playlist(const PlaylistEntity& entity, bool includeMediaItems);
// The playlists, in order, each as playlist(entity, true) gives it, read for all of them at once.
std::vector<PlaylistRow> playlistsWithEntries(const std::vector<std::shared_ptr<PlaylistEntity>>& playlists);
// The playlists a fetch request of PlaylistEntity reads, in its order, as playlistsWithEntries
// gives them.
Result<std::vector<PlaylistRow>> fetchPlaylistsWithEntries(NSManagedObjectContext& context,
                                                           const NSFetchRequest& request);
// An entry with its playlists, without their entries.
PlaylistMediaItemRow playlistMediaItem(const PlaylistMediaItemEntity& entity);
FavoriteMediaItemRow favoriteMediaItem(const FavoriteMediaItemEntity& entity);
// Inside the context's readTogether: reads what tile() and the list reads' title rules follow
// from these rows, one query per relationship for all of them instead of several per row.
void prefetchTiles(NSManagedObjectContext& context, const std::vector<std::shared_ptr<MediaItemEntity>>& rows);
// The show with its genres, credits, seasons (episodes, credits) and its files' season numbers.
TVInfoRow tvInfo(const TVInfoEntity& entity);
// The show's own attributes, without any of its relationships.
TVInfoRow showFields(const TVInfoEntity& entity);

} // namespace EntityRows
