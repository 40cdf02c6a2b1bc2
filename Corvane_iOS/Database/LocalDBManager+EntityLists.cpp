// Row objects by TMDB key, the play-state lists and the member lists of titles and groups.
// Each hands out rows of managedContext: use them inside a block on it.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/GroupConditions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/RelatedRowPredicates.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"

namespace {

using E = MediaItemEntity;

// The request has neither a limit nor a sort, so it does not say which row comes first should two
// share a tmdbID. The single-row methods below pass it to fetchFirstEntity and take one row.
template <class Entity> NSFetchRequest byTmdbID(int64_t tmdbID) {
    auto request = Entity::fetchRequest();
    request.predicate = NSPredicate::equal("tmdbID", tmdbID);
    return request;
}

// Turns each value into an SQLValue and asks for rows whose key is in that list. The rows come
// back in no set order, a value without a row leaves no gap or marker, and a value given twice
// does not double its row. For the values {18, 35, 18} with 35 not stored, the answer is the one
// row of 18. Callers therefore have to match rows by their key, not by position.
template <class Entity, class Key>
NSFetchRequest byKeys(const std::string& key, const std::vector<Key>& values) {
    auto request = Entity::fetchRequest();
    std::vector<SQLValue> list;
    for (const auto& v : values)
        list.push_back(toSQL(v));
    request.predicate = NSPredicate::in(key, std::move(list));
    return request;
}

// Takes the predicate as it is and adds no visibility condition, so a caller that wants hidden
// items left out has to wrap its own condition in visible() first. An empty sort list leaves the
// order of the rows open.
NSFetchRequest mediaItems(NSPredicate predicate, std::vector<NSSortDescriptor> sort) {
    auto request = E::fetchRequest();
    request.predicate = std::move(predicate);
    request.sortDescriptors = std::move(sort);
    return request;
}

// The second member is the ascending flag, so false puts the latest file date first. Files with an
// equal date have no second key to order them.
const NSSortDescriptor newestFile{"fileCreateDate", false};

} // namespace

// ---- Single rows by TMDB key ---------------------------------------------------

Result<std::shared_ptr<MovieInfoEntity>> LocalDBManager::fetchMovieInfoEntity(int64_t tmdbID) {
    // Callers have two outcomes to test besides a row: a failed Result when the read went wrong,
    // and a successful Result holding a null pointer when no row has this key. updateMediaItemId
    // below shows both tests in order.
    return fetchFirstEntity<MovieInfoEntity>(byTmdbID<MovieInfoEntity>(tmdbID),
                                             "Could not fetch MovieInfoEntity by tmdb id ");
}

Result<std::shared_ptr<TVInfoEntity>> LocalDBManager::fetchTVInfoEntity(int64_t tmdbID) {
    return fetchFirstEntity<TVInfoEntity>(byTmdbID<TVInfoEntity>(tmdbID),
                                          "Could not fetch TVInfoEntity by tmdb id ");
}

Result<std::shared_ptr<MovieCollectionInfoEntity>>
LocalDBManager::fetchMovieCollectionInfoEntity(int64_t tmdbID) {
    return fetchFirstEntity<MovieCollectionInfoEntity>(byTmdbID<MovieCollectionInfoEntity>(tmdbID),
                                                       "Could not fetch movieCollectionEntity by tmdb id ");
}

Result<std::shared_ptr<PersonInfoEntity>> LocalDBManager::fetchPersonInfoEntity(int64_t tmdbID) {
    return fetchFirstEntity<PersonInfoEntity>(byTmdbID<PersonInfoEntity>(tmdbID),
                                              "Could not fetch personInfoEntity by tmdb id ");
}

// ---- Rows by lists of TMDB keys ------------------------------------------------

Result<std::vector<std::shared_ptr<GenresInfoEntity>>>
LocalDBManager::fetchGenresInfoEntities(const std::vector<int64_t>& tmdbIDs) {
    // The answer can be shorter than the list asked for; a caller that fills in missing genres has
    // to compare the keys it gets back with those it passed.
    return fetchEntities<GenresInfoEntity>(byKeys<GenresInfoEntity>("tmdbID", tmdbIDs),
                                           "Could not fetch genresInfoEnitites by tmdb id list ");
}

Result<std::vector<std::shared_ptr<CreditInfoEntity>>>
LocalDBManager::fetchCreditInfoEntities(const std::vector<std::string>& tmdbCreditIDs) {
    // Credits are keyed by a string id, unlike the other lists here, so byKeys is instantiated
    // with std::string values and the attribute tmdbCreditID.
    return fetchEntities<CreditInfoEntity>(byKeys<CreditInfoEntity>("tmdbCreditID", tmdbCreditIDs),
                                           "Could not fetch creditInfoEnitites by tmdb credit id list ");
}

Result<std::vector<std::shared_ptr<TVSeasonInfoEntity>>>
LocalDBManager::fetchTVSeasonInfoEntities(const std::vector<int64_t>& tmdbIDs) {
    return fetchEntities<TVSeasonInfoEntity>(byKeys<TVSeasonInfoEntity>("tmdbID", tmdbIDs),
                                             "Could not fetch tvSeasonInfoEnitites by tmdb id list ");
}

Result<std::vector<std::shared_ptr<TVEpisodeInfoEntity>>>
LocalDBManager::fetchTVEpisodeInfoEntities(const std::vector<int64_t>& tmdbIDs) {
    return fetchEntities<TVEpisodeInfoEntity>(byKeys<TVEpisodeInfoEntity>("tmdbID", tmdbIDs),
                                              "Could not fetch tvEpisodeInfoEntities by tmdb id list ");
}

// ---- Play states ----------------------------------------------------------------

LocalDBManager::MediaItemEntities LocalDBManager::fetchAllEnabledMediaItemEntities(bool requireFileSource) {
    // The item's own conditions are gathered first and then handed to visible() as one list. With
    // requireFileSource false the list is empty, so visible() alone decides what is returned; with
    // true, an item whose fileSourceID is null drops out as well.
    std::vector<NSPredicate> own;
    if (requireFileSource) own.push_back(NSPredicate::isNotNull("fileSourceID"));
    return fetchEntities<E>(mediaItems(visible(std::move(own)), {newestFile}),
                            "Could not fetch all enabled media item entities ");
}

// Lists items that are started but not finished: an item at progress 0.4 with watched false is
// taken, and leaves the list once it is marked watched even if its progress stays at 0.4. Clearing
// displayableInRecently takes an item off this list without touching its progress. The last
// updated item comes first, so a change of updateDate moves an item to the front.
LocalDBManager::MediaItemEntities LocalDBManager::fetchAllPlayedMediaItemEntities() {
    return fetchEntities<E>(mediaItems(visible({NSPredicate::compare("progress", NSComparison::greater, 0.0),
                                                NSPredicate::equal("watched", false),
                                                NSPredicate::equal("displayableInRecently", true)}),
                                       {{"updateDate", false}}),
                            "Could not fetch all played media item entities ");
}

// Progress is not tested here, so an item marked watched counts at progress 0 as well as at 0.5.
// fetchAllWatchedMediaItemEntities takes its filter from this method, so a change made here also
// changes that list.
NSPredicate LocalDBManager::watchedFilesCondition(bool requireFileSource) {
    std::vector<NSPredicate> own{NSPredicate::equal("watched", true)};
    if (requireFileSource) own.push_back(NSPredicate::isNotNull("fileSourceID"));
    return visible(std::move(own));
}

// An item at progress 0.3 with watched false meets neither this condition nor
// watchedFilesCondition. It belongs to fetchAllPlayedMediaItemEntities, and if its
// displayableInRecently is false it is in none of the three lists, so the lists do not add up to
// the whole library.
NSPredicate LocalDBManager::unwatchedFilesCondition(bool requireFileSource) {
    // Not started and not marked watched: a watched item whose progress was reset stays watched.
    std::vector<NSPredicate> own{NSPredicate::equal("progress", 0.0), NSPredicate::equal("watched", false)};
    if (requireFileSource) own.push_back(NSPredicate::isNotNull("fileSourceID"));
    return visible(std::move(own));
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchAllWatchedMediaItemEntities(bool requireFileSource) {
    // The predicate is already wrapped in visible() by watchedFilesCondition, so it goes into the
    // request without a second wrapping.
    return fetchEntities<E>(mediaItems(watchedFilesCondition(requireFileSource), {newestFile}),
                            "Could not fetch all watched media item entities ");
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchAllUnwatchedMediaItemEntities(bool requireFileSource) {
    return fetchEntities<E>(mediaItems(unwatchedFilesCondition(requireFileSource), {newestFile}),
                            "Could not fetch all unwatched media item entities ");
}

// ---- Title members ------------------------------------------------------------

LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesMovieID(const UUID& movieID,
                                                                                bool onlyVisible) {
    // Each pair names a relation and the entity it leads to, here one step from the item to its
    // movie row. The id is that of the MovieInfoEntity row, a UUID, not the TMDB number. With
    // onlyVisible false the bare condition is used and hidden files of the movie are returned too.
    auto own = relatedRowWithID({{"movieInfo", "MovieInfoEntity"}}, movieID);
    return fetchEntities<E>(mediaItems(onlyVisible ? visible({own}) : own, {{"fileName", true}}),
                            "Could not fetch media item entities by movie id ");
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesCollectionID(const UUID& collectionID,
                                                                                     bool onlyVisible) {
    // Two steps are followed in the order given: from the item to its movie, then from the movie
    // to its collection. The order of the pairs matters, because the relation "collection" is
    // looked up on the movie and not on the item.
    auto own = relatedRowWithID(
        {{"movieInfo", "MovieInfoEntity"}, {"collection", "MovieCollectionInfoEntity"}}, collectionID);
    // Sorts through the relation, so the films of a collection come oldest release first. Several
    // files of one film share that date and are then put in order by file name.
    return fetchEntities<E>(
        mediaItems(onlyVisible ? visible({own}) : own, {{"movieInfo.releaseDate", true}, {"fileName", true}}),
        "Could not fetch media item entities by collection id ");
}

LocalDBManager::MediaItemEntities
LocalDBManager::fetchMediaItemEntitiesTVID(const UUID& tvID, std::optional<int64_t> seasonNumber,
                                           std::optional<int64_t> episodeNumber, bool onlyVisible) {
    // The show's condition stays in every variant of the predicate built below; season and episode
    // numbers only narrow it, as the same numbers occur in other shows.
    auto show = relatedRowWithID({{"tvInfo", "TVInfoEntity"}}, tvID);
    NSPredicate predicate = onlyVisible ? visible({show}) : show;
    // A negative number, like none, leaves the season (and then the episode) open; 0 is the
    // specials season.
    if (seasonNumber && *seasonNumber >= 0) {
        // The episode is looked at only inside the season's branch. Season 2 with episode 5 gives
        // the files of that episode, season 2 with episode -1 gives all of season 2, and no season
        // with episode 5 gives the whole show, since an episode number means nothing without its
        // season.
        auto season = NSPredicate::equal("seasonNumber", *seasonNumber);
        if (episodeNumber && *episodeNumber >= 0)
            predicate = NSPredicate::andPredicate(
                {season, NSPredicate::equal("episodeNumber", *episodeNumber), predicate});
        else
            predicate = NSPredicate::andPredicate({season, predicate});
    }
    // The order also serves the whole-show case: season 1 from its first episode, then season 2.
    // Two files of the same episode have no further key between them.
    return fetchEntities<E>(mediaItems(predicate, {{"seasonNumber", true}, {"episodeNumber", true}}),
                            "Could not fetch media item entities by tv id ");
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesNfoTVID(const UUID& nfoTVID) {
    // Matches through the side-file record of the show, not through tvInfo. visible() is not
    // applied and no sort is set, so hidden items are included and callers must not count on an
    // order.
    return fetchEntities<E>(mediaItems(relatedRowWithID({{"localTVInfo", "LocalTVInfoEntity"}}, nfoTVID), {}),
                            "Could not fetch media item entities by nfo tv id ");
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesNfoMovieID(const UUID& nfoMovieID) {
    // The movie counterpart works on the same terms: every item linked to this localMovieInfo row,
    // hidden or not, in no set order.
    return fetchEntities<E>(
        mediaItems(relatedRowWithID({{"localMovieInfo", "LocalMovieInfoEntity"}}, nfoMovieID), {}),
        "Could not fetch media item entities by nfo movie id ");
}

// ---- Group members ------------------------------------------------------------

LocalDBManager::MediaItemEntities
LocalDBManager::fetchAllEnabledMediaItemEntitiesGenreName(const std::string& genreName) {
    // GroupConditions supplies what belonging to the genre means, and visible() wraps it like the
    // other conditions in this section. Changing the genre rule there changes the members listed
    // here.
    return fetchEntities<E>(mediaItems(visible({GroupConditions::genre(genreName)}), {newestFile}),
                            "Could not fetch all enabled media item entities by genres ");
}

LocalDBManager::MediaItemEntities
LocalDBManager::fetchAllEnabledMediaItemEntitiesCertification(const std::string& certification) {
    return fetchEntities<E>(
        mediaItems(visible({GroupConditions::certification(certification)}), {newestFile}),
        "Could not fetch all enabled media item entities by certification ");
}

LocalDBManager::MediaItemEntities
LocalDBManager::fetchAllEnabledMediaItemEntitiesVoteAverage(double minVoteAverage, double maxVoteAverage) {
    // The two bounds go on in the order given and are not swapped or checked here, so the caller
    // has to pass the lower one first.
    return fetchEntities<E>(
        mediaItems(visible({GroupConditions::rating(minVoteAverage, maxVoteAverage)}), {newestFile}),
        "Could not fetch all enabled media item entities by rating range ");
}

LocalDBManager::MediaItemEntities
LocalDBManager::fetchAllEnabledMediaItemEntitiesReleaseDate(const Date& from, const Date& to) {
    // As with the rating range, from and to are passed on unchecked and have to be in that order.
    return fetchEntities<E>(mediaItems(visible({GroupConditions::releaseDate(from, to)}), {newestFile}),
                            "Could not fetch all enabled media item entities by release date range ");
}

LocalDBManager::MediaItemEntities
LocalDBManager::fetchAllEnabledMediaItemEntitiesIDs(const std::vector<UUID>& ids) {
    // Ids that are not stored, or whose item is not visible, are silently missing from the answer,
    // and no sort is set. A caller holding an ordered list of ids has to put the rows back in that
    // order itself.
    std::vector<SQLValue> list;
    for (const auto& id : ids)
        list.push_back(toSQL(id));
    return fetchEntities<E>(mediaItems(visible({NSPredicate::in("id", std::move(list))}), {}),
                            "Could not fetch all enabled media item entities by id list ");
}

// ---- Other lists ----------------------------------------------------------------

LocalDBManager::MediaItemEntities LocalDBManager::fetchMediaItemEntitiesWithoutFileSource() {
    // This is the opposite of the requireFileSource condition used above. It looks at all items,
    // not just visible ones, so hidden items without a source are found too.
    return fetchEntities<E>(mediaItems(NSPredicate::isNull("fileSourceID"), {}),
                            "Could not fetch MediaItem Without FileSource ");
}

Result<std::vector<std::shared_ptr<CreditInfoEntity>>>
LocalDBManager::fetchCreditInfoEntitiesPersonID(const UUID& personID) {
    // Goes from the credit to its person and matches the person row's UUID. The last updated
    // credits come first.
    auto request = CreditInfoEntity::fetchRequest();
    request.predicate = relatedRowWithID({{"person", "PersonInfoEntity"}}, personID);
    request.sortDescriptors = {{"updateDate", false}};
    return fetchEntities<CreditInfoEntity>(request, "Could not fetch all credit entities by person if ");
}

namespace {

// The case-insensitive comparison lets "video" and "Video" count alike. kindCondition compares its
// type word the same way, so the three kinds treat case alike.
NSPredicate isVideoType() {
    return NSPredicate::compare("type", NSComparison::equal, std::string("video"), NSCaseInsensitive);
}

// A movie or show kind: its type word, or its side-file record where that is preferred or is the
// item's only record (no online match left it a video).
NSPredicate kindCondition(const std::string& word, const char* localRecord) {
    // For "movie" and "localMovieInfo" with the setting off, the result is: type is movie, or type
    // is video and localMovieInfo is set. With the setting on, the video test falls away and any
    // item with that record matches, so an item of type tv that has a localMovieInfo is then in
    // both the movie and the show list. The setting counts as off when it was never stored, and it
    // is read each time a condition is built, so a predicate kept from earlier does not follow a
    // change.
    auto byType = NSPredicate::compare("type", NSComparison::equal, word, NSCaseInsensitive);
    auto local = NSPredicate::isNotNull(localRecord);
    if (!CXDefaults::boolForKey("useLocalScrapperNfoFirst", false))
        local = NSPredicate::andPredicate({isVideoType(), std::move(local)});
    return NSPredicate::orPredicate({byType, std::move(local)});
}

// Visible files of a kind, as their lists read them.
NSPredicate kindFiles(NSPredicate kind, bool requireFileSource) {
    // The source test and the kind are both added to the list that visible() receives. The kind
    // arrives as one finished predicate, so the "or" inside it stays grouped and cannot loosen the
    // source test.
    std::vector<NSPredicate> own;
    if (requireFileSource) own.push_back(NSPredicate::isNotNull("fileSourceID"));
    own.push_back(std::move(kind));
    return LocalDBManager::visible(std::move(own));
}

} // namespace

NSPredicate LocalDBManager::movieFilesCondition(bool requireFileSource) {
    // The word and the relation name have to belong together; the pair decides which side-file
    // record can stand in for the type.
    return kindFiles(kindCondition("movie", "localMovieInfo"), requireFileSource);
}

NSPredicate LocalDBManager::tvFilesCondition(bool requireFileSource) {
    return kindFiles(kindCondition("tv", "localTVInfo"), requireFileSource);
}

NSPredicate LocalDBManager::videoFilesCondition(bool requireFileSource) {
    // A video with a side-file record is listed as its movie or show, whatever the setting.
    auto kind = NSPredicate::andPredicate(
        {isVideoType(), NSPredicate::isNull("localMovieInfo"), NSPredicate::isNull("localTVInfo")});
    // A video with both records null is listed here. As soon as localTVInfo is set it fails this
    // condition and meets the side-file branch of tvFilesCondition instead, so it moves from one
    // list to the other.
    return kindFiles(std::move(kind), requireFileSource);
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchAllMovieMediaItemEntities(bool requireFileSource) {
    // The list and movieFilesCondition share one predicate, so anything else built on that
    // condition covers the same files as this list.
    return fetchEntities<E>(mediaItems(movieFilesCondition(requireFileSource), {newestFile}),
                            "Could not fetch all movie media item entities ");
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchAllTVMediaItemEntities(bool requireFileSource) {
    return fetchEntities<E>(mediaItems(tvFilesCondition(requireFileSource), {newestFile}),
                            "Could not fetch all tv media item entities ");
}

LocalDBManager::MediaItemEntities LocalDBManager::fetchAllVideoMediaItemEntities(bool requireFileSource) {
    return fetchEntities<E>(mediaItems(videoFilesCondition(requireFileSource), {newestFile}),
                            "Could not fetch all video media item entities ");
}

// ---- Re-keying ------------------------------------------------------------------

Result<bool> LocalDBManager::updateMediaItemId(const UUID& id, const UUID& fileSourceID,
                                               const std::string& path) {
    // The item is looked up by source and path because its id is what is about to change. Both are
    // needed, as the same path can exist in two sources.
    auto request = E::fetchRequest();
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::equal("path", path)});
    // The three outcomes are kept apart: true once the new id is saved, false when no item has
    // this source and path, and an error when a read or the save fails. False is the starting
    // value, so the early return for a missing row needs no assignment.
    Result<bool> result{false};
    // The reads, the changes to the rows and the save share one block, so no other work on this
    // context comes between the lookup and the save.
    managedContext_->performAndWait([&] {
        auto row = fetchFirstEntity<E>(request, "Could not fetch MediaItem by file source and path ");
        if (!row) {
            result = row.error();
            return;
        }
        if (!*row) return;
        // The old id has to be read before the next line overwrites it; it is the sole key by
        // which the playlist entries and favourites of this item can be found.
        auto previous = (*row)->id();
        (*row)->setId(id);
        // Entries and favourites follow the item to its new id in the same save; left on the
        // old one, the next clean-up of missing items would take them.
        if (previous) {
            auto entries = PlaylistMediaItemEntity::fetchRequest();
            entries.predicate = NSPredicate::equal("mediaItemId", *previous);
            auto listed = fetchEntities<PlaylistMediaItemEntity>(entries, "Could not fetch the item's playlist entries ");
            auto favorites = FavoriteMediaItemEntity::fetchRequest();
            favorites.predicate = NSPredicate::equal("mediaItemId", *previous);
            auto liked = fetchEntities<FavoriteMediaItemEntity>(favorites, "Could not fetch the item's favourites ");
            // Both reads are checked before any entry is changed. An item in no playlist gives an
            // empty list, which is a success and simply leaves the loops below with nothing to do.
            if (!listed || !liked) {
                // The item already carries its new id in memory at this point. Without the
                // rollback a later save of this context would write that id while the entries
                // still held the old one. The rollback drops all pending changes of the context,
                // not just this one.
                managedContext_->rollback();
                result = !listed ? listed.error() : liked.error();
                return;
            }
            for (auto& entry : *listed) entry->setMediaItemId(id);
            for (auto& favorite : *liked) favorite->setMediaItemId(id);
        }
        if (!coreDataStack_->saveContext()) {
            result = NSError("LocalDBManager", 1,
                             {{NSLocalizedDescriptionKey, "Could not save the new media item id"}});
            return;
        }
        result = true;
    });
    return result;
}
