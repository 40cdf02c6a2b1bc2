/*
 * Copies row objects into plain row values, following relationships only as far as a given use
 * needs. The media item functions share itemScalars() and differ in how much of the movie and show
 * they add. Playlists and their entries refer to each other, so they take a path of their own:
 * attachEntries() reads the entries of many playlists together, and the playlists inside an entry
 * carry no entries. CORVANE_ROW_COPY works on a source named `e` and a target named `r`, so
 * functions that use it must keep those names.
 */
#include "Corvane_iOS/Database/EntityRows.h"

#include "Corvane_iOS/Database/ColumnSnapshot.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Platform/CoreData/ContextSelect.h"
#include "Platform/CoreData/NSManagedObjectContext.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

// A snapshot function that copies every stored attribute of the row.
#define CORVANE_ROW_SNAPSHOT(function, Row, Entity, FIELDS) \
    Row function(const Entity& e) {                         \
        Row r;                                              \
        FIELDS(CORVANE_ROW_COPY)                            \
        return r;                                           \
    }

namespace EntityRows {
namespace {

// Tiles show no credits: their snapshots leave them out.
enum class Credits { with, without };

// Row is named by the caller and the other types are deduced. Null pointers are skipped, so the
// result can be shorter than the input; the order stays.
template <class Row, class Entity, class Convert>
std::vector<Row> rows(const std::vector<std::shared_ptr<Entity>>& entities, Convert convert) {
    std::vector<Row> out;
    out.reserve(entities.size());
    for (const auto& e : entities)
        if (e) out.push_back(convert(*e));
    return out;
}

// Functions made by this macro copy attributes and no relationships. A row that needs a
// relationship gets a handwritten function, as credit() does for its person.
CORVANE_ROW_SNAPSHOT(genre, GenresInfoRow, GenresInfoEntity, CORVANE_GENRES_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(personRow, PersonInfoRow, PersonInfoEntity, CORVANE_PERSON_INFO_FIELDS)

CreditInfoRow credit(const CreditInfoEntity& e) {
    // The person is copied into the credit itself, so one who has several credits is repeated in
    // each. A credit without a person leaves r.person as it was made.
    CreditInfoRow r;
    CORVANE_CREDIT_INFO_FIELDS(CORVANE_ROW_COPY)
    if (auto p = e.person()) r.person = personRow(*p);
    return r;
}

// The collection's movies are counted but not copied. A copy of them would lead back to this
// collection, as movie() copies the collection too.
MovieCollectionInfoRow collection(const MovieCollectionInfoEntity& e) {
    MovieCollectionInfoRow r;
    CORVANE_MOVIE_COLLECTION_INFO_FIELDS(CORVANE_ROW_COPY)
    r.moviesCount = static_cast<int64_t>(e.movies().size());
    return r;
}

// Builds a movie with its genres and collection, and with its credits when asked.
MovieInfoRow movie(const MovieInfoEntity& e, Credits credits) {
    MovieInfoRow r;
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_ROW_COPY)
    if (auto c = e.collection()) {
        r.collection = collection(*c);
        // Tiles get the poster and backdrop of the collection's movies in place of credits: a
        // collection of three movies gives a count of 3 and three image pairs, this movie's own
        // among them. With credits, the images are not collected.
        if (credits == Credits::without)
            for (const auto& member : c->movies())
                if (member) r.collection->movieImages.push_back({member->posterImage(), member->backdropImage()});
    }
    r.genres = rows<GenresInfoRow>(e.genres(), genre);
    if (credits == Credits::with) r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

TVEpisodeInfoRow episode(const TVEpisodeInfoEntity& e, Credits credits) {
    TVEpisodeInfoRow r;
    CORVANE_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_COPY)
    if (credits == Credits::with) r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

// The credits choice is handed down to the episodes, so a season without credits has none in its
// episodes either.
TVSeasonInfoRow season(const TVSeasonInfoEntity& e, Credits credits) {
    TVSeasonInfoRow r;
    CORVANE_TV_SEASON_INFO_FIELDS(CORVANE_ROW_COPY)
    r.episodes = rows<TVEpisodeInfoRow>(e.episodes(), [&](const auto& x) { return episode(x, credits); });
    if (credits == Credits::with) r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

// The show's own attributes, no relationship.
CORVANE_ROW_SNAPSHOT(tvScalars, TVInfoRow, TVInfoEntity, CORVANE_TV_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(movieScalars, MovieInfoRow, MovieInfoEntity, CORVANE_MOVIE_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(mediaInfo, MediaInfoRow, MediaInfoEntity, CORVANE_MEDIA_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(localMovie, LocalMovieInfoRow, LocalMovieInfoEntity, CORVANE_LOCAL_MOVIE_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(localShow, LocalTVInfoRow, LocalTVInfoEntity, CORVANE_LOCAL_TV_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(localEpisode, LocalTVEpisodeInfoRow, LocalTVEpisodeInfoEntity, CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(localSeason, LocalTVSeasonInfoRow, LocalTVSeasonInfoEntity, CORVANE_LOCAL_TV_SEASON_INFO_FIELDS)

CORVANE_ROW_SNAPSHOT(sideFileAttributes, LocalScrapperFileInfoRow, LocalScrapperFileInfoEntity, CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS)

// A Local source's records name the user's files by their absolute paths when its folder lies
// outside Documents, so the row carries that folder for the path to be read right.
LocalScrapperFileInfoRow sideFile(const LocalScrapperFileInfoEntity& e) {
    auto r = sideFileAttributes(e);
    // Rows of other source types, or without a source id, return here and cost no lookup.
    if (r.fileSourceProviderType != "Local" || !r.fileSourceID) return r;
    auto context = e.managedObjectContext();
    if (!context) return r;
    // This is one fetch for each Local side file. If the context is gone, the fetch fails or the
    // source is not found, the row is still returned, just without the folder.
    auto request = FileSourceEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", *r.fileSourceID);
    auto sources = context->fetchAs<FileSourceEntity>(request);
    if (sources && !sources->empty()) {
        const auto& source = *sources->front();
        // The folder is set only when the source has no path relative to Documents and does have a
        // path of its own.
        if (!source.relativePathForDocumentsSandBox() && source.path()) r.outsideSourceFolder = source.path();
    }
    return r;
}

} // namespace

CORVANE_ROW_SNAPSHOT(fileSource, FileSourceRow, FileSourceEntity, CORVANE_FILE_SOURCE_FIELDS)

namespace {

// Lets a show be copied without its seasons, which would bring all their episodes with them.
enum class Seasons { with, without };

// `credits` and `seasons` are separate choices: leaving the seasons out still gives the genres and
// the season numbers of the files.
TVInfoRow show(const TVInfoEntity& e, Credits credits, Seasons seasons = Seasons::with) {
    TVInfoRow r = tvScalars(e);
    // What is shown of the files is how many seasons they span: their rows are not read, which
    // for each saved episode of a scan meant every file of its show.
    std::vector<int16_t> seasonNumbers;
    // Twenty files spread over seasons 1 and 2 give two numbers. The clamp keeps an outsized value
    // at the edge of the range: 40000 becomes 32767, where a bare cast would turn it into -25536.
    for (const auto& number : distinctMemberValues(e, "mediaItems", "seasonNumber"))
        seasonNumbers.push_back(static_cast<int16_t>(std::clamp<int64_t>(sqlInteger(number), INT16_MIN, INT16_MAX)));
    r.mediaItemSeasonNumbers = std::move(seasonNumbers);
    r.genres = rows<GenresInfoRow>(e.genres(), genre);
    if (seasons == Seasons::with)
        r.seasons = rows<TVSeasonInfoRow>(e.seasons(), [&](const auto& x) { return season(x, credits); });
    if (credits == Credits::with) r.credits = rows<CreditInfoRow>(e.credits(), credit);
    return r;
}

// The item's own attributes and its side-file rows.
MediaItemRow itemScalars(const MediaItemEntity& e) {
    MediaItemRow r;
    CORVANE_MEDIA_ITEM_FIELDS(CORVANE_ROW_COPY)
    if (auto v = e.localInfo()) r.localInfo = mediaInfo(*v);
    if (auto v = e.localMovieInfo()) r.localMovieInfo = localMovie(*v);
    if (auto v = e.localTVInfo()) r.localTVInfo = localShow(*v);
    if (auto v = e.localTVEpisodeInfo()) r.localTVEpisodeInfo = localEpisode(*v);
    if (auto v = e.localTVSeasonInfo()) r.localTVSeasonInfo = localSeason(*v);
    r.localImagesList = rows<LocalScrapperFileInfoRow>(e.localImagesList(), sideFile);
    return r;
}

} // namespace

// The movie comes in full with credits, but the show brings only its own attributes; tvInfo() is
// the function that gives a whole show.
MediaItemRow mediaItem(const MediaItemEntity& e) {
    MediaItemRow r = itemScalars(e);
    if (auto v = e.tvInfo()) r.tvInfo = tvScalars(*v);
    if (auto v = e.movieInfo()) r.movieInfo = movie(*v, Credits::with);
    return r;
}

// The show comes with seasons and episodes and the movie with its collection's images, both
// without credits. The relationships read here are what prefetchTiles() is meant to load
// beforehand.
MediaItemRow tile(const MediaItemEntity& e) {
    MediaItemRow r = itemScalars(e);
    if (auto v = e.tvInfo()) r.tvInfo = show(*v, Credits::without);
    if (auto v = e.movieInfo()) r.movieInfo = movie(*v, Credits::without);
    return r;
}

// Same as tile() but without the show's seasons, for use where their episodes are not needed.
MediaItemRow showTile(const MediaItemEntity& e) {
    MediaItemRow r = itemScalars(e);
    if (auto v = e.tvInfo()) r.tvInfo = show(*v, Credits::without, Seasons::without);
    if (auto v = e.movieInfo()) r.movieInfo = movie(*v, Credits::without);
    return r;
}

// The lightest of the four: movie and show bring their attributes alone, so genres, collection,
// seasons and credits are not read.
MediaItemRow artwork(const MediaItemEntity& e) {
    MediaItemRow r = itemScalars(e);
    if (auto v = e.tvInfo()) r.tvInfo = tvScalars(*v);
    if (auto v = e.movieInfo()) r.movieInfo = movieScalars(*v);
    return r;
}

// The full show, with credits on the show, its seasons and their episodes.
TVInfoRow tvInfo(const TVInfoEntity& e) { return show(e, Credits::with); }
TVInfoRow showFields(const TVInfoEntity& e) { return tvScalars(e); }

// Loads the relationships of many items together before tile() follows them item by item. The
// paths are relationship names joined by dots. When a tile's snapshot starts to read another
// relationship, its path belongs here too, or it is read row by row. Credits are left out because
// tiles do not copy them.
void prefetchTiles(NSManagedObjectContext& context, const std::vector<std::shared_ptr<MediaItemEntity>>& rows) {
    // Never destroyed: a read on the store's queue may still be running while the process exits.
    static const auto& paths = *new const std::vector<std::string>{
        "localInfo", "localMovieInfo", "localTVInfo", "localTVEpisodeInfo", "localTVSeasonInfo", "localImagesList",
        "movieInfo.genres", "movieInfo.collection.movies.mediaItems", "tvInfo.genres", "tvInfo.mediaItems",
        "tvInfo.seasons.episodes"};
    // A failed read only costs speed: the relationships are then read row by row as before.
    context.prefetch(std::vector<std::shared_ptr<NSManagedObject>>(rows.begin(), rows.end()), paths);
}

// These give callers the same copies that are nested in larger rows. localScrapperFileInfo() goes
// through sideFile(), so it too looks up the source's folder; movieCollection() has the count but
// no images.
LocalTVSeasonInfoRow localTVSeason(const LocalTVSeasonInfoEntity& e) { return localSeason(e); }
LocalTVInfoRow localTV(const LocalTVInfoEntity& e) { return localShow(e); }
LocalScrapperFileInfoRow localScrapperFileInfo(const LocalScrapperFileInfoEntity& e) { return sideFile(e); }
MovieCollectionInfoRow movieCollection(const MovieCollectionInfoEntity& e) { return collection(e); }
PersonInfoRow person(const PersonInfoEntity& e) { return personRow(e); }

CORVANE_ROW_SNAPSHOT(fileSourceProvider, FileSourceProviderRow, FileSourceProviderEntity, CORVANE_FILE_SOURCE_PROVIDER_FIELDS)

PlaylistRow playlist(const PlaylistEntity& e, bool includeMediaItems) {
    // A single playlist goes through the same batched read, as a list of one. front() is there
    // because one row comes back for each playlist passed in, and there is no endless recursion
    // because that function calls back with false. shared_from_this() requires that `e` is owned
    // by a shared_ptr.
    if (includeMediaItems) {
        auto self = std::static_pointer_cast<PlaylistEntity>(
            std::const_pointer_cast<NSManagedObject>(e.shared_from_this()));
        return playlistsWithEntries({self}).front();
    }
    PlaylistRow r;
    CORVANE_PLAYLIST_FIELDS(CORVANE_ROW_COPY)
    return r;
}

namespace {

// Gives each of `out` (the rows of the playlists with these keys, in order) its entries, each
// with its playlists: two reads for all of them, the playlists' entries, then the entries'
// playlists. A failed read lists nothing, as a failed relationship read of one row does.
void attachEntries(NSManagedObjectContext& context, const std::vector<int64_t>& keys,
                   std::vector<PlaylistRow>& out) {
    // If the model has no playlist entity, an empty result stands in, and the playlists below end
    // up with empty entry lists.
    const auto* entity = context.model().entity(PlaylistEntity::entityName);
    auto entriesOf = entity ? membersOfEachKey(context, *entity, keys, "mediaItems")
                            : Result<std::vector<std::vector<std::shared_ptr<NSManagedObject>>>>(
                                  std::vector<std::vector<std::shared_ptr<NSManagedObject>>>{});
    // An entry that is in several playlists is kept once. If A lists x and y, and B lists y, then
    // entries is {x, y} and usesLeft is {1, 2}. Raw pointers can serve as keys because `entries`
    // keeps the objects alive.
    std::vector<std::shared_ptr<NSManagedObject>> entries;
    std::unordered_map<const NSManagedObject*, size_t> entryIndex;
    std::vector<size_t> usesLeft;
    if (entriesOf)
        for (const auto& members : *entriesOf)
            for (const auto& entry : members) {
                auto [at, added] = entryIndex.emplace(entry.get(), entries.size());
                if (added) {
                    entries.push_back(entry);
                    usesLeft.push_back(0);
                }
                ++usesLeft[at->second];
            }
    // Element i holds the playlists of entries[i], which is why entryRows is built in the same
    // order.
    auto listsOf = context.membersOfEach(entries, "playlists");
    // A playlist is turned into a row the first time an entry names it, and that row is copied
    // from then on.
    std::unordered_map<const NSManagedObject*, PlaylistRow> listRows;
    std::vector<PlaylistMediaItemRow> entryRows;
    entryRows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = static_cast<const PlaylistMediaItemEntity&>(*entries[i]);
        PlaylistMediaItemRow r;
        CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(CORVANE_ROW_COPY)
        r.playlists.emplace();
        if (listsOf)
            for (const auto& holder : (*listsOf)[i]) {
                auto known = listRows.find(holder.get());
                if (known == listRows.end())
                    known = listRows.emplace(holder.get(), playlist(static_cast<const PlaylistEntity&>(*holder), false))
                                .first;
                r.playlists->push_back(known->second);
            }
        entryRows.push_back(std::move(r));
    }
    // mediaItems is created even when the read failed, so the caller sees an empty list and not an
    // absent one. Index i ties out[i] to keys[i], so both must be in the same order.
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].mediaItems.emplace();
        if (!entriesOf || i >= entriesOf->size()) continue;
        for (const auto& entry : (*entriesOf)[i]) {
            // The last playlist to list an entry takes its row; the others copy it.
            const size_t at = entryIndex.at(entry.get());
            // In the example, A moves x (1 to 0) and copies y (2 to 1), then B moves y (1 to 0).
            // This walks the lists that were counted above; a playlist skipped in one walk and not
            // the other would upset the counts, and a row read after its move would be empty.
            if (--usesLeft[at] == 0)
                out[i].mediaItems->push_back(std::move(entryRows[at]));
            else
                out[i].mediaItems->push_back(entryRows[at]);
        }
    }
}

} // namespace

// Gives one row per playlist in the order passed in. The pointers must not be null, and all must
// belong to one context, because the first one's context serves for the whole batch. Without a
// context the rows come back with their attributes and no entries attached.
std::vector<PlaylistRow> playlistsWithEntries(const std::vector<std::shared_ptr<PlaylistEntity>>& lists) {
    std::vector<PlaylistRow> out;
    out.reserve(lists.size());
    for (const auto& list : lists)
        out.push_back(playlist(*list, false));
    auto context = lists.empty() ? nullptr : lists.front()->managedObjectContext();
    if (!context) return out;
    std::vector<int64_t> keys;
    keys.reserve(lists.size());
    for (const auto& list : lists)
        keys.push_back(list->objectID().pk);
    attachEntries(*context, keys, out);
    return out;
}

// Supplies the Snapshot<PlaylistRow> used below from the same field list as playlist(), so both
// ways of reading a playlist fill the same attributes.
CORVANE_COLUMN_SNAPSHOT(PlaylistRow, CORVANE_PLAYLIST_FIELDS)

Result<std::vector<PlaylistRow>> fetchPlaylistsWithEntries(NSManagedObjectContext& context,
                                                           const NSFetchRequest& request) {
    // The columns read below are a playlist's, so a request for another entity is refused before
    // any SQL is run.
    if (request.entityName != PlaylistEntity::entityName)
        return NSError("LocalDBManager", 1,
                       {{NSLocalizedDescriptionKey, "not a request for playlists: " + request.entityName}});
    std::vector<PlaylistRow> out;
    std::vector<int64_t> keys;
    // Each row is copied out of the statement as it is read: no row object is made or refilled.
    const auto columns = Snapshot<PlaylistRow>::columnNames();
    // Column 0 is the row's key and the attributes start at column 1, hence the 1 passed to
    // read(). A row and its key are added together, which keeps `out` and `keys` in step for
    // attachEntries().
    auto status = fetchAttributesEach(context, request, columns, [&](SQLiteStatement& s) {
        Snapshot<PlaylistRow>::read(out.emplace_back(), s, 1);
        keys.push_back(sqlInteger(s.column(0)));
        return true;
    });
    // A failure while reading the playlists drops the rows read so far and returns the error. A
    // failure while reading their entries is not reported: the playlists are returned with empty
    // lists.
    if (status) return *status;
    attachEntries(context, keys, out);
    return out;
}

// One entry on its own reads its playlists directly, without batching. They are copied without
// their entries, which would otherwise lead back to this one.
PlaylistMediaItemRow playlistMediaItem(const PlaylistMediaItemEntity& e) {
    PlaylistMediaItemRow r;
    CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(CORVANE_ROW_COPY)
    r.playlists = rows<PlaylistRow>(e.playlists(), [](const PlaylistEntity& p) { return playlist(p, false); });
    return r;
}

// A favourite is copied with its attributes alone.
CORVANE_ROW_SNAPSHOT(favoriteMediaItem, FavoriteMediaItemRow, FavoriteMediaItemEntity, CORVANE_FAVORITE_MEDIA_ITEM_FIELDS)

} // namespace EntityRows
