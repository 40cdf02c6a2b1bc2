// Reads of titles: collections and shows, their tiles, the episode to resume, a person's
// titles, same-title matches of the scraper, playlist and favourite tiles, and the name search.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/JoinedTileRows.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/RelatedRowPredicates.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"

#include <algorithm>
#include <unordered_set>

namespace {

using E = MediaItemEntity;

// For items reached through a relationship of a person's title: those lists come unfiltered, while
// the fetches in these methods filter through visible() in their predicate.
bool isVisible(const E& item) { return item.isEnable() && !item.isPrivacy(); }

// Keeps the order of the rows. A row that gives no tile is left out, so the result can be shorter
// than the list and positions in the two must not be matched up.
std::vector<DisplayMediaItem> tilesOf(const MediaItemEntityList& rows, bool groupIntoCollection, MediaType tvDisplayType) {
    std::vector<DisplayMediaItem> tiles;
    // Growing the list would move every tile made so far.
    tiles.reserve(rows.size());
    for (const auto& row : rows)
        if (auto tile = displayMediaItem(*row, groupIntoCollection, tvDisplayType)) tiles.push_back(std::move(*tile));
    return tiles;
}

// Repeated tiles (equal compare strings) dropped, the first kept. The check holds pointers into
// `tiles`, not copies: a tile with its seasons and episodes is large.
std::vector<DisplayMediaItem> withoutRepeats(std::vector<DisplayMediaItem> tiles) {
    // Hash and Equal look through the pointers. The set's defaults would work on the addresses,
    // and then no two tiles would ever count as repeats.
    struct Hash {
        size_t operator()(const DisplayMediaItem* tile) const { return std::hash<DisplayMediaItem>()(*tile); }
    };
    struct Equal {
        bool operator()(const DisplayMediaItem* a, const DisplayMediaItem* b) const { return *a == *b; }
    };
    std::unordered_set<const DisplayMediaItem*, Hash, Equal> seen;
    seen.reserve(tiles.size());
    // The first pass only marks, the second moves. Moving a tile out during the first pass would
    // empty an object that seen still points to and compares with. For the tiles A, B, A the marks
    // are true, true, false and the result is A, B.
    std::vector<bool> kept(tiles.size());
    size_t keptCount = 0;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (seen.insert(&tiles[i]).second) {
            kept[i] = true;
            ++keptCount;
        }
    std::vector<DisplayMediaItem> out;
    out.reserve(keptCount);
    for (size_t i = 0; i < tiles.size(); ++i)
        if (kept[i]) out.push_back(std::move(tiles[i]));
    return out;
}

// An item without a show gives an empty result. firstShowOf reads the related rows ahead only when
// the whole record is asked for, so the choice made here and that prefetch have to stay in step.
std::optional<MediaItemTVInfo> showOf(const E& row, LocalDBManager::ShowRecord record) {
    auto show = row.tvInfo();
    if (!show) return std::nullopt;
    return MediaItemTVInfo::fromEntity(record == LocalDBManager::ShowRecord::whole ? EntityRows::tvInfo(*show)
                                                                                  : EntityRows::showFields(*show));
}

} // namespace

// ---- Collections and shows --------------------------------------------------------

Result<std::optional<MediaItemMovieCollectionInfo>> LocalDBManager::fetchMovieCollectionInfo(const UUID& id) {
    auto request = MovieCollectionInfoEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstRecord<MediaItemMovieCollectionInfo>(
        request, "Could not fetch movie collection info by collection id ", [](NSManagedObject& row) {
            // fetchFirstRecord hands over a plain NSManagedObject. The cast is not checked at run
            // time; it holds because the request above fetches MovieCollectionInfoEntity.
            return MediaItemMovieCollectionInfo::fromEntity(
                EntityRows::movieCollection(static_cast<MovieCollectionInfoEntity&>(row)));
        });
}

// Lists the visible files of a collection, oldest release first. The path goes from the item to
// its movie and from there to the collection. Grouping is off, as the caller is already inside the
// collection and wants its movies.
Result<std::vector<DisplayMediaItem>> LocalDBManager::fetchMovieDisplayMediaItems(const UUID& collectionID) {
    auto request = E::fetchRequest();
    request.predicate = visible({relatedRowWithID({{"movieInfo", "MovieInfoEntity"}, {"collection", "MovieCollectionInfoEntity"}}, collectionID)});
    request.sortDescriptors = {{"movieInfo.releaseDate", true}};
    return tilesFor(request, "Could not fetch all enabled media item entities by collection id ", false,
                    MediaType::TVEpisode);
}

// A show without matching files gives an empty list, and only a failed fetch gives an error. The
// tiles are built inside the block because building them reads the rows of the context.
Result<std::vector<DisplayMediaItem>> LocalDBManager::fetchEpisodeDisplayMediaItems(const UUID& tvID) {
    Result<std::vector<DisplayMediaItem>> result{std::vector<DisplayMediaItem>{}};
    managedContext_->performAndWait([&] {
        auto rows = fetchMediaItemEntitiesTVID(tvID, std::nullopt, std::nullopt, true);
        if (!rows)
            result = rows.error();
        else
            result = tilesOf(*rows, false, MediaType::TVEpisode);
    });
    return result;
}

// Starts from any one file of the show, not from the show's id: the file leads to its side-file
// show, and that show's id to all visible files. An unknown file, a file without such a show or a
// show without an id gives an empty list and no error.
Result<std::vector<DisplayMediaItem>> LocalDBManager::fetchSideFileEpisodeDisplayMediaItems(const UUID& memberID) {
    Result<std::vector<DisplayMediaItem>> result{std::vector<DisplayMediaItem>{}};
    managedContext_->performAndWait([&] {
        auto member = fetchMediaItemEntity(memberID, false);
        if (!member) {
            result = member.error();
            return;
        }
        auto show = *member ? (*member)->localTVInfo() : nullptr;
        auto showID = show ? show->id() : std::nullopt;
        if (!showID) return;
        auto request = E::fetchRequest();
        NSPredicate ofShow = relatedRowWithID({{"localTVInfo", "LocalTVInfoEntity"}}, *showID);
        request.predicate = visible({ofShow});
        // The file's own numbers: those of its episode NFO, else those of its name.
        request.sortDescriptors = {{"seasonNumber", true}, {"episodeNumber", true}, {"fileName", true}};
        auto rows = fetchEntities<E>(request, "Could not fetch all enabled media item entities by nfo tv id ");
        if (!rows)
            result = rows.error();
        else
            result = tilesOf(*rows, false, MediaType::TVEpisode);
    });
    return result;
}

// Three outcomes have to be kept apart: an error when the fetch failed, an empty value when there
// is no such row or it gives no tile, and otherwise the tile.
Result<std::optional<DisplayMediaItem>> LocalDBManager::fetchDisplayMediaItem(const UUID& id, bool groupIntoCollection,
                                                                             MediaType tvDisplayType) {
    Result<std::optional<DisplayMediaItem>> result{std::optional<DisplayMediaItem>{}};
    managedContext_->performAndWait([&] {
        auto row = fetchMediaItemEntity(id, true);
        if (!row)
            result = row.error();
        else if (*row)
            result = displayMediaItem(**row, groupIntoCollection, tvDisplayType);
    });
    return result;
}

// Fetch and tile building share one block of the context. The request should already carry the
// visibility condition, as nothing is filtered here beyond rows that give no tile.
Result<std::vector<DisplayMediaItem>> LocalDBManager::tilesFor(const NSFetchRequest& request,
                                                               const std::string& failureText,
                                                               bool groupIntoCollection, MediaType tvDisplayType) {
    Result<std::vector<DisplayMediaItem>> result{std::vector<DisplayMediaItem>{}};
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<E>(request, failureText);
        if (!rows)
            result = rows.error();
        else
            result = tilesOf(*rows, groupIntoCollection, tvDisplayType);
    });
    return result;
}

// ---- Playlist and favourite tiles -------------------------------------------------

Result<std::vector<DisplayMediaItem>> LocalDBManager::collectDisplayMediaItems(const std::vector<ListEntry>& entries,
                                                                               MediaSortType sortType,
                                                                               MediaSortOrderType orderType) {
    Result<std::vector<DisplayMediaItem>> result{std::vector<DisplayMediaItem>{}};
    // An empty list has no tiles: its id look-up would still compile and run a query on the
    // main queue, once per tile of a grid of empty playlists.
    if (entries.empty()) return result;
    // One fetch covers all entries; the rows are then matched to the entries in memory, so a long
    // list does not cost a query per entry.
    std::vector<UUID> ids;
    for (const auto& entry : entries) ids.push_back(entry.mediaItemId);
    managedContext_->performAndWait([&] {
        auto rows = fetchAllEnabledMediaItemEntitiesIDs(ids);
        if (!rows) {
            result = rows.error();
            return;
        }
        std::vector<DisplayMediaItem> tiles;
        // The loop runs over the entries and not over the rows because the entry's type decides
        // the tile: one item listed both as an episode and as a show gives two different requests
        // for a tile. An entry whose item is not among the enabled rows is passed over.
        for (const auto& entry : entries) {
            auto row = std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r->id() == entry.mediaItemId; });
            if (row == rows->end()) continue;
            // A movie entry is the movie's tile; the others group as the library lists do.
            bool collection = entry.type != MediaType::Movie;
            // Only episode and season entries keep their own type. A season entry is built with
            // grouping on and TVSeason, a show entry with grouping on and TV, and a movie entry
            // with grouping off and TV.
            MediaType granularity = entry.type == MediaType::TVEpisode || entry.type == MediaType::TVSeason
                                        ? entry.type
                                        : MediaType::TV;
            if (auto tile = displayMediaItem(**row, collection, granularity)) tiles.push_back(std::move(*tile));
        }
        // Repeats arise when two show entries name different episodes of one show, since both give
        // that show's tile. They are dropped while still in list order, so the earlier entry's
        // tile is the one that gets sorted.
        result = sortDisplayMediaItems(withoutRepeats(std::move(tiles)), sortType, orderType);
    });
    return result;
}

namespace {

// Turns playlist and favourite records into the one form collectDisplayMediaItems takes. Any
// record type with mediaItemId and type fits, and the order of the list is kept.
template <class Entry>
std::vector<LocalDBManager::ListEntry> listEntries(const std::vector<Entry>& entries) {
    std::vector<LocalDBManager::ListEntry> out;
    for (const auto& e : entries) out.push_back({e.mediaItemId, e.type});
    return out;
}

} // namespace

Result<std::vector<DisplayMediaItem>> LocalDBManager::fetchDisplayMediaItems(
    const std::vector<PlaylistMediaItem>& playlistItems, MediaSortType sortType, MediaSortOrderType orderType) {
    return collectDisplayMediaItems(listEntries(playlistItems), sortType, orderType);
}

Result<std::vector<DisplayMediaItem>> LocalDBManager::fetchDisplayMediaItems(
    const std::vector<FavoriteMediaItem>& favoriteItems, MediaSortType sortType, MediaSortOrderType orderType) {
    return collectDisplayMediaItems(listEntries(favoriteItems), sortType, orderType);
}

// ---- The episode to resume and a person's titles ----------------------------------

Result<std::optional<DisplayMediaItem>> LocalDBManager::fetchResumeEpisode(const UUID& tvID) {
    // One pass over the show's visible episodes picks the candidates and the choice follows after
    // it. The result is empty, without an error, when there is nothing to resume.
    auto request = E::fetchRequest();
    request.predicate = visible({relatedRowWithID({{"tvInfo", "TVInfoEntity"}}, tvID)});
    // The pass relies on this order: "first unplayed", "last started" and "after the last watched"
    // only mean something with the episodes sorted by season and number.
    request.sortDescriptors = {{"seasonNumber", true}, {"episodeNumber", true}};
    Result<std::optional<DisplayMediaItem>> result{std::optional<DisplayMediaItem>{}};
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<E>(request, "Could not fetch all enabled media item entities by tv id ");
        if (!rows) {
            result = rows.error();
            return;
        }
        // started is overwritten on each hit and ends as the last started episode; unplayed is set
        // once and stays the first unplayed one; unplayedAfterWatched ends as the first unplayed
        // episode behind the last watched one.
        std::shared_ptr<E> started, unplayed, unplayedAfterWatched;
        bool watchedSeen = false;
        for (const auto& row : *rows) {
            bool isUnplayed = row->progress() == 0 && !row->watched();
            if (row->progress() > 0 && !row->watched()) started = row;
            if (isUnplayed && !unplayed) unplayed = row;
            // Each watched episode throws away the candidate found before it. With E1 watched, E2
            // unplayed, E3 watched and E4 unplayed, E2 is taken first, dropped at E3, and E4
            // remains.
            if (row->watched()) {
                watchedSeen = true;
                unplayedAfterWatched.reset();
            } else if (isUnplayed && watchedSeen && !unplayedAfterWatched) {
                unplayedAfterWatched = row;
            }
        }
        std::shared_ptr<E> chosen;
        // Without any unplayed episode the last started one is taken. If all are watched, started
        // is null too and the result stays empty. In the next case a show with nothing watched and
        // nothing started also gives no episode.
        if (!unplayed) {
            chosen = started;
        } else if (!started) {
            // Nothing started: watching goes on after the last watched episode.
            chosen = unplayedAfterWatched;
        } else {
            // A started episode normally wins, but not one opened for a moment while an earlier
            // episode is unplayed. With S1E5 at 0.00005 and S1E2 unplayed, S1E2 is chosen; with
            // S1E5 at 0.3, S1E5 is.
            bool barelyOpened = started->progress() > 0 && started->progress() < 0.0001;
            // Episode numbers are compared only within the same season, so S1E9 comes before S2E1.
            bool unplayedFirst = unplayed->seasonNumber() < started->seasonNumber() ||
                                 (unplayed->seasonNumber() == started->seasonNumber() &&
                                  unplayed->episodeNumber() < started->episodeNumber());
            chosen = barelyOpened && unplayedFirst ? unplayed : started;
        }
        if (chosen) result = displayMediaItem(*chosen, true, MediaType::TVEpisode);
    });
    return result;
}

// A credit is tried as a movie, then as a show, then as seasons, then as episodes, and the first
// link that is set decides. Each title found is represented by its first visible file. A failed
// read gives an empty list, the same as a person without titles in the library.
std::vector<DisplayMediaItem> LocalDBManager::fetchCreditDisplayMediaItems(const UUID& personID) {
    std::vector<DisplayMediaItem> tiles;
    managedContext_->performAndWait([&] {
        auto credits = fetchCreditInfoEntitiesPersonID(personID);
        if (!credits) return;
        // Skips null entries as well as hidden or disabled files, and returns null when no file is
        // left, so a title whose files are all hidden gives no tile.
        auto firstVisible = [](const MediaItemEntityList& items, const std::function<bool(const E&)>& match)
            -> std::shared_ptr<E> {
            for (const auto& item : items)
                if (item && isVisible(*item) && match(*item)) return item;
            return nullptr;
        };
        // Accepts null, so that what firstVisible returns can be passed straight in.
        auto add = [&](const std::shared_ptr<E>& item, bool group, MediaType type) {
            if (!item) return;
            if (auto tile = displayMediaItem(*item, group, type)) tiles.push_back(std::move(*tile));
        };
        auto any = [](const E&) { return true; };
        for (const auto& credit : *credits) {
            if (auto movie = credit->movie()) {
                add(firstVisible(movie->mediaItems(), any), false, MediaType::TV);
            } else if (auto show = credit->tv()) {
                add(firstVisible(show->mediaItems(), any), true, MediaType::TV);
            } else if (auto seasons = credit->tvSeason(); !seasons.empty()) {
                for (const auto& season : seasons) {
                    // A season's files are looked up through its show, so a season without a show
                    // cannot be placed and is skipped.
                    auto seasonShow = season->tv();
                    if (!seasonShow) continue;
                    // The show's list holds files of all its seasons; the season number picks one
                    // from the right season to stand for it.
                    add(firstVisible(seasonShow->mediaItems(),
                                     [&](const E& item) { return item.seasonNumber() == season->seasonNumber(); }),
                        true, MediaType::TVSeason);
                }
            } else {
                // A credit with none of the four links also ends up here, and the empty list then
                // adds nothing.
                for (const auto& episode : credit->tvEpisode()) {
                    auto season = episode->season();
                    // Two links have to hold, episode to season and season to show. The null check
                    // on season comes first because its show is read from it.
                    auto episodeShow = season ? season->tv() : nullptr;
                    if (!episodeShow) continue;
                    add(firstVisible(episodeShow->mediaItems(),
                                     [&](const E& item) {
                                         // Both numbers are needed: episode 3 exists in season 1
                                         // and in season 2, and the episode number alone could
                                         // pick the wrong file.
                                         return item.seasonNumber() == season->seasonNumber() &&
                                                item.episodeNumber() == episode->episodeNumber();
                                     }),
                        true, MediaType::TVEpisode);
                }
            }
        }
    });
    return tiles;
}

// ---- Matches of the scraper -------------------------------------------------------

Result<std::vector<MediaItem>> LocalDBManager::fetchSameTitleMediaItems(const UUID& id) {
    // An unknown id and a reference without a search title both leave this empty list as the
    // result; only failed reads replace it with an error.
    Result<std::vector<MediaItem>> result{std::vector<MediaItem>{}};
    managedContext_->performAndWait([&] {
        auto reference = fetchMediaItemEntity(id, false);
        if (!reference) {
            result = reference.error();
            return;
        }
        if (!*reference) return;
        auto title = (*reference)->tmdbSearchTitle();
        // An empty title must not be searched for, or files that merely share having no title
        // would count as the same title.
        if (!title || title->empty()) return;
        auto request = E::fetchRequest();
        // The reference itself is left out. Both numbers must be 0 or more, which limits the
        // matches to numbered episodes: season 0, episode 1 is kept, while a file with -1 in
        // either number is not.
        request.predicate = NSPredicate::andPredicate(
            {NSPredicate::notEqual("id", id), NSPredicate::equal("tmdbSearchTitle", *title),
             NSPredicate::compare("seasonNumber", NSComparison::greaterOrEqual, int64_t(0)),
             NSPredicate::compare("episodeNumber", NSComparison::greaterOrEqual, int64_t(0))});
        request.sortDescriptors = {{"seasonNumber", true}, {"episodeNumber", true}};
        auto rows = fetchEntities<E>(request, "Could not fetch MediaItem by tmdbSearchTitle ");
        if (!rows) {
            result = rows.error();
            return;
        }
        // A same-titled show of another year does not mix into the reference's season.
        const E& ref = **reference;
        // A reference year below 1 gives nothing to compare with, so all matches stay. Otherwise
        // each erase shifts the rows behind it, which is why the index is looked up afresh every
        // time until none is found.
        if (ref.tmdbSearchYear() >= 1)
            while (auto other = indexOfSameSeasonOtherYear(*rows, ref)) rows->erase(rows->begin() + *other);
        result = mediaItems(*rows);
    });
    return result;
}

// The common part of the two look-ups below, which differ only in predicate and failure text. No
// matching file with a show gives an empty value and not an error.
Result<std::optional<MediaItemTVInfo>> LocalDBManager::firstShowOf(NSPredicate predicate, const std::string& failureText,
                                                                   ShowRecord record) {
    // The first matching file that has a show: a file still waiting for its show says nothing.
    auto request = E::fetchRequest();
    // The condition on the show has to be in the query itself. With a limit of one row, checking
    // it afterwards could meet a file without a show and miss another that has one.
    request.predicate = NSPredicate::andPredicate({std::move(predicate), NSPredicate::isNotNull("tvInfo")});
    request.fetchLimit = 1;
    Result<std::optional<MediaItemTVInfo>> result{std::optional<MediaItemTVInfo>{}};
    managedContext_->readTogether([&] {
        auto rows = fetchEntities<E>(request, failureText);
        if (!rows) {
            result = rows.error();
            return;
        }
        if (rows->empty()) return;
        // The show's whole record takes its files, seasons, episodes and credits: read one query
        // per relationship, not a row at a time. A failed read only costs speed.
        if (record == ShowRecord::whole)
            managedContext_->prefetch({rows->front()}, {"tvInfo.mediaItems", "tvInfo.genres", "tvInfo.credits",
                                                        "tvInfo.seasons.credits", "tvInfo.seasons.episodes.credits"});
        result = showOf(*rows->front(), record);
    });
    return result;
}

// Title, year and season must all match exactly: a file stored with year 2005 does not answer a
// search for 2004, even when title and season agree.
Result<std::optional<MediaItemTVInfo>> LocalDBManager::fetchTVInfoSearchTitle(const std::string& tmdbSearchTitle,
                                                                              int64_t tmdbSearchYear,
                                                                              int64_t seasonNumber,
                                                                              ShowRecord record) {
    return firstShowOf(NSPredicate::andPredicate({NSPredicate::equal("tmdbSearchTitle", tmdbSearchTitle),
                                                  NSPredicate::equal("tmdbSearchYear", tmdbSearchYear),
                                                  NSPredicate::equal("seasonNumber", seasonNumber)}),
                       "Could not fetch MediaItem by tmdbSearchTitle and season number ", record);
}

// Compares the id stored on the file itself, not the tmdbID of the show it is linked to. The show
// is then read through the link, which firstShowOf requires to be set.
Result<std::optional<MediaItemTVInfo>> LocalDBManager::fetchTVInfoRelatedTmdbTVID(int64_t relatedTmdbTVID,
                                                                                  int64_t seasonNumber,
                                                                                  ShowRecord record) {
    return firstShowOf(NSPredicate::andPredicate({NSPredicate::equal("relatedTmdbTVID", relatedTmdbTVID),
                                                  NSPredicate::equal("seasonNumber", seasonNumber)}),
                       "Could not fetch MediaItem by tmdbid and season number ", record);
}

// Goes through the linked show to its tmdbID. The predicate is not wrapped in visible(), so
// disabled and private files are returned too, and a caller that shows them has to filter.
LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesTvTmdbID(int64_t tvTmdbID, int64_t seasonNumber,
                                                                                 int64_t episodeNumber) {
    auto request = E::fetchRequest();
    request.predicate = NSPredicate::andPredicate({relatedRow({{"tvInfo", "TVInfoEntity"}}, "tmdbID", tvTmdbID),
                                                   NSPredicate::equal("seasonNumber", seasonNumber),
                                                   NSPredicate::equal("episodeNumber", episodeNumber)});
    return fetchEntities<E>(request, "Could not fetch all media item entities by tv tmdb id, season number, episode number ");
}

// As with the episodes above, hidden files are included, and several files of one movie all come
// back.
LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesMovieTmdbID(int64_t movieTmdbID) {
    auto request = E::fetchRequest();
    request.predicate = relatedRow({{"movieInfo", "MovieInfoEntity"}}, "tmdbID", movieTmdbID);
    return fetchEntities<E>(request, "Could not fetch all media item entities by movie tmdb id ");
}

// Collects the distinct seasons from the show's files and then orders them by number. A season
// that no file links to is therefore not listed, and files without a season are passed over.
Result<std::vector<std::shared_ptr<LocalTVSeasonInfoEntity>>>
LocalDBManager::fetchLocalTVSeasonInfoEntities(const UUID& localTVID) {
    // The links set the items' seasons, not the season's show: the show's items tell them.
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = relatedRowWithID({{"localTVInfo", "LocalTVInfoEntity"}}, localTVID);
    request.sortDescriptors = {{"fileCreateDate", false}};
    auto items =
        fetchEntities<MediaItemEntity>(request, "Could not fetch all LocalTVSeasonInfoEntity by localTVId ");
    if (!items) return items.error();
    std::vector<std::shared_ptr<LocalTVSeasonInfoEntity>> seasons;
    managedContext_->performAndWait([&] {
        for (const auto& item : *items) {
            auto season = item->localTVSeasonInfo();
            if (!season) continue;
            auto id = season->id();
            // Many files share one season, so each is checked by id against the seasons already
            // listed. Twelve files of one season leave a single entry.
            bool seen = std::any_of(seasons.begin(), seasons.end(),
                                    [&](const auto& listed) { return listed->id() == id; });
            if (!seen) seasons.push_back(season);
        }
        // The stable sort keeps the order of the fetch among equal numbers. If two records with
        // different ids are both season 2, the one met first, through the newer file, stays in
        // front.
        std::stable_sort(seasons.begin(), seasons.end(), [](const auto& a, const auto& b) {
            return a->seasonNumber() < b->seasonNumber();
        });
    });
    return seasons;
}

// ---- Name search --------------------------------------------------------------------

void LocalDBManager::searchMediaItems(const std::string& key, const SearchCompletion& completion) {
    // One entry is one query of the search. The steps lead from the item to the related row whose
    // names are searched, and collections decides both whether tiles are grouped and which of the
    // two reading ways below is used.
    struct Row {
        std::vector<RelationshipStep> steps; // none: the item's own fileName
        bool collections;
        const char* failureText;
    };
    // The order counts: the first tile of a key stays, so a movie found by its file name is not
    // added again by the later queries for its movie name.
    static const Row rows[] = {
        {{}, false, "Could not search MediaItem by file name "},
        {{{"movieInfo", "MovieInfoEntity"}}, false, "Could not search MediaItem by movie name "},
        {{{"localMovieInfo", "LocalMovieInfoEntity"}}, false, "Could not search MediaItem by nfo movie name "},
        {{{"movieInfo", "MovieInfoEntity"}, {"collection", "MovieCollectionInfoEntity"}}, true,
         "Could not search MediaItem by movie collection name "},
        {{{"tvInfo", "TVInfoEntity"}}, true, "Could not search MediaItem by tv name "},
        {{{"localTVInfo", "LocalTVInfoEntity"}}, true, "Could not search MediaItem by nfo tv name "},
    };
    // Ignores case and accents for the file names and the people; the related rows are matched by
    // relatedRowContains, which is not given these options.
    const int folded = NSCaseInsensitive | NSDiacriticInsensitive;
    // What the key of a row's tile reads: read for all found rows before any tile is built.
    static const auto& keyPaths = *new const std::vector<std::string>{
        "localMovieInfo", "localTVInfo", "localTVEpisodeInfo", "localTVSeasonInfo", "tvInfo",
        "movieInfo.collection.movies"};
    std::vector<DisplayMediaItem> tiles;
    std::vector<MediaItemPersonInfo> people;
    managedContext_->performAndWait([&] {
        auto request = E::fetchRequest();
        // With the newest file first, the row that is kept for a key within one query is that of
        // the newest matching file.
        request.sortDescriptors = {{"fileCreateDate", false}};
        // The keys of the tiles kept so far, over all rows: the first tile of a key stays, so a
        // row whose key is known is dropped before its tile is built (a show's episodes would
        // otherwise build one show tile each).
        std::unordered_set<std::string> seen;
        for (const auto& row : rows) {
            // The collection's name only; the others' name and original name.
            std::vector<std::string> keys{"name"};
            // Only the queries with exactly one step add it. The collection is reached in two
            // steps and is searched by name alone; for the file name query, which has no steps,
            // this list is not used.
            if (row.steps.size() == 1) keys.push_back("originalName");
            request.predicate =
                visible({row.steps.empty() ? NSPredicate::compare("fileName", NSComparison::contains, key, folded)
                                           : relatedRowContains(row.steps, keys, key)});
            if (!row.collections) {
                // Movie and video tiles, one per file mostly: built straight from one joined read.
                std::vector<std::pair<size_t, DisplayMediaItem>> placed;
                auto status = EntityRows::forEachJoinedTileRow(
                    *this, *managedContext_, *request.predicate, [&](size_t place, const MediaItemRow& found) {
                        if (auto tile = DisplayMediaItem::fromEntity(found, false, MediaType::TV))
                            placed.emplace_back(place, std::move(*tile));
                    });
                // Here a set value is the error, the reverse of the Result checks elsewhere. The
                // tiles gathered so far for this query are dropped with it, and the search goes on
                // with the next one.
                if (status) {
                    CXLogger::error(row.failureText + status->localizedDescription());
                    continue;
                }
                // Files read through their row objects come last: back to the fetch's order.
                auto byPlace = [](const auto& a, const auto& b) { return a.first < b.first; };
                // Tiles that arrive with the places 0, 2, 1 are put back to 0, 1, 2. The check
                // spares the sort when they already came in order.
                if (!std::is_sorted(placed.begin(), placed.end(), byPlace))
                    std::stable_sort(placed.begin(), placed.end(), byPlace);
                tiles.reserve(tiles.size() + placed.size());
                // A tile without a compare string cannot be recognised as a repeat and is always
                // added. The others are added only if no earlier query or row has put their string
                // into seen.
                for (auto& [place, tile] : placed)
                    if (!tile.compareString || seen.insert(*tile.compareString).second) tiles.push_back(std::move(tile));
                continue;
            }
            // Grouped tiles go through the row objects, because many rows may end in one tile and
            // the key can be worked out before the costly part.
            auto found = fetchEntities<E>(request, row.failureText);
            if (!found) continue;
            // The related rows read once per relationship for all found rows, not per row.
            managedContext_->readTogether([&] {
                // prefetch takes base class pointers, so the found list is copied into that type.
                // Only what the keys need is read at this point.
                managedContext_->prefetch(std::vector<std::shared_ptr<NSManagedObject>>(found->begin(), found->end()),
                                          keyPaths);
                // A show with 20 matching episodes gives the same key 20 times; only the first row
                // is kept and one show tile is built. A row without a key is dropped here, unlike
                // a tile without a compare string in the ungrouped case.
                MediaItemEntityList kept;
                for (const auto& item : *found)
                    if (auto key = displayMediaItemKey(*item, row.collections, MediaType::TV))
                        if (seen.insert(std::move(*key)).second) kept.push_back(item);
                // The fuller read for building tiles comes after the repeats are out, so it covers
                // the kept rows only. It has to precede tilesOf, which would otherwise load the
                // related rows one by one.
                EntityRows::prefetchTiles(*managedContext_, kept);
                auto rowTiles = tilesOf(kept, row.collections, MediaType::TV);
                tiles.reserve(tiles.size() + rowTiles.size());
                tiles.insert(tiles.end(), std::make_move_iterator(rowTiles.begin()),
                             std::make_move_iterator(rowTiles.end()));
            });
        }
        // Each query's tiles are in order by themselves, but they were appended query after query,
        // so the joined list needs its own sort.
        tiles = sortedNewestFileFirst(std::move(tiles));

        auto personRequest = PersonInfoEntity::fetchRequest();
        personRequest.predicate =
            NSPredicate::andPredicate({NSPredicate::compare("name", NSComparison::contains, key, folded)});
        personRequest.sortDescriptors = {{"name", true}};
        auto found = fetchEntities<PersonInfoEntity>(personRequest, "Could not search PersonInfo by name ");
        // A failed people search leaves that list empty and does not touch the tiles already
        // found. Rows that give no record are left out.
        if (found)
            for (const auto& person : *found)
                if (auto record = MediaItemPersonInfo::fromEntity(EntityRows::person(*person)))
                    people.push_back(std::move(*record));
    });
    // Called exactly once, after the block, even when every query failed; both lists are then
    // empty, and the failures are not passed to the caller.
    completion(std::move(tiles), std::move(people));
}

void LocalDBManager::searchMediaItemsAsync(const std::string& key, SearchCompletion completion) {
    // The key is copied and the completion moved into the block, as the caller's may be gone when
    // it runs. The completion is then called from within this block on the context, and the
    // manager has to outlive it because only this is captured.
    managedContext_->perform([this, key, completion = std::move(completion)] { searchMediaItems(key, completion); });
}
