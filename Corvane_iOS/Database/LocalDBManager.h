#pragma once
// The library store service: every read and write of the library database
// goes through the one shared instance.
//
// Store calls follow one pattern: the work runs as a block on managedContext
// (performAndWait, or perform for writes that report nothing); rows never
// leave the block, only records made from them do. A waited call made from
// inside another block runs at once. A failing fetch, count or save is logged
// with the call's failure text and reported to the caller as an error, so a
// caller that inserts on "not found" can tell absence from failure; callers
// that only need the empty value take `.ok() ? value : empty`.

#include "Corvane_iOS/App/Foundation/CXDebouncer.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;
class FavoriteMediaItemEntity;
class FileObject;
class FileProvider;
class FileProviderBasic;
class LocalDBCloudPushes;
class LocalMovieInfoEntity;
class LocalScrapperFileInfoEntity;
class LocalTVEpisodeInfoEntity;
class LocalTVInfoEntity;
class LocalTVSeasonInfoEntity;
class FileSourceEntity;
class PrivacyFolderEntity;
class MediaServerEntity;
class HomeResourceEntity;
class FileSourceProviderEntity;
class GenresInfoEntity;
class MediaItemEntity;
class MovieCollectionInfoEntity;
class MovieInfoEntity;
class PersonInfoEntity;
class PlaylistEntity;
class PlaylistMediaItemEntity;
class TVEpisodeInfoEntity;
class TVInfoEntity;
class TVSeasonInfoEntity;
struct CloudSyncMediaItem;
struct DisplayMediaItem;
struct DisplayMediaItemGroup;
enum class MediaGroupType;
struct DisplayMediaItemDetail;
struct FileSource;
struct MediaServer;
struct HomeResource;
struct HomeResourceDisplayType;
struct FileSourceProvider;
struct MediaItem;
struct MediaItemForCloudSyncValidate;
struct MediaItemGenresInfo;
struct MediaItemCreditInfo;
struct MediaItemTVSeasonInfo;
struct MediaItemTVEpisodeInfo;
struct MediaItemMovieCollectionInfo;
struct MediaItemMovieInfo;
struct MediaItemPersonInfo;
struct MediaItemTVInfo;
struct MediaItemWithPath;
struct LocalMovieInfo;
struct LocalScrapperFileInfo;
struct LocalScrapperFileInfoWithPath;
struct LocalTVEpisodeInfo;
struct LocalTVInfo;
struct LocalTVSeasonInfo;
struct FavoriteMediaItem;
struct PrivacyFolder;
struct LastLoadSubtitle;
struct Playlist;
struct PlaylistMediaItem;
struct VideoFileObject;
struct VideoMetaData;
struct TMDBTVInfo;
struct TMDBMovieInfo;

class LocalDBManager {
public:
    static LocalDBManager& shared();
    // A service over its own stack (tests and benchmarks); the app uses shared().
    explicit LocalDBManager(std::unique_ptr<CoreDataStack> stack);
    // Waits for its work on other queues, then for the blocks queued on its context.
    ~LocalDBManager();

    const std::shared_ptr<NSManagedObjectContext>& managedContext() const { return managedContext_; }
    CoreDataStack& coreDataStack() { return *coreDataStack_; }

    // Thumbnail grabs, one at a time at background quality of service.
    const std::shared_ptr<OperationQueue> getMediaThumbnailOperationQueue;
    // Media items arriving in cloud records are saved here (concurrent).
    const std::shared_ptr<DispatchQueue> saveCloudMediaItemToLocalQueue;
    // Clean-up of stale privacy folders (serial, background).
    const std::shared_ptr<DispatchQueue> clearDirtyPrivacyFolderQueue;

    // Ids of media items that cloud records are adding right now; an incoming
    // item already listed is skipped.
    const std::shared_ptr<ThreadSafeArray<UUID>> newCloudSyncMediaItemIds;
    // Coalesces the home-screen refreshes of the cloud-record writers (1 s, main
    // queue); call debounce() on the main thread.
    const std::shared_ptr<CXDebouncer> updateHomeUIDebouncer;

    // ---- The query pattern -------------------------------------------------

    // isEnable == true AND isPrivacy == false, first, then the read's own conditions.
    static NSPredicate visible(std::vector<NSPredicate> own = {});

    // Fetches rows and converts each (on the context's queue); rows that give
    // no record are left out. On failure logs "<failureText><description>".
    template <class Record>
    Result<std::vector<Record>>
    fetchRecords(const NSFetchRequest& request, const std::string& failureText,
                 const std::function<std::optional<Record>(NSManagedObject&)>& convert) {
        Result<std::vector<Record>> result{std::vector<Record>{}};
        managedContext_->performAndWait([&] {
            // Each row becomes its record as it is read: the row objects are not all kept.
            auto status = managedContext_->fetchEach(request, [&](const std::shared_ptr<NSManagedObject>& row) {
                if (auto record = convert(*row)) result->push_back(std::move(*record));
                return true;
            });
            if (status) result = logged(*status, failureText);
        });
        return result;
    }

    // The first row's record; nullopt when there is none (not a failure).
    template <class Record>
    Result<std::optional<Record>>
    fetchFirstRecord(NSFetchRequest request, const std::string& failureText,
                     const std::function<std::optional<Record>(NSManagedObject&)>& convert) {
        request.fetchLimit = 1;
        auto list = fetchRecords<Record>(request, failureText, convert);
        if (!list) return list.error();
        if (list->empty()) return std::optional<Record>{};
        return std::optional<Record>(std::move(list->front()));
    }

    // The rows themselves, for use inside a block on the context (or a later one).
    template <class Entity>
    Result<std::vector<std::shared_ptr<Entity>>> fetchEntities(const NSFetchRequest& request,
                                                               const std::string& failureText) {
        Result<std::vector<std::shared_ptr<Entity>>> result{std::vector<std::shared_ptr<Entity>>{}};
        managedContext_->performAndWait([&] {
            result = managedContext_->fetchAs<Entity>(request);
            if (!result) logged(result.error(), failureText);
        });
        return result;
    }
    // The first row in the store's order; nullptr when none matches (not a failure).
    template <class Entity>
    Result<std::shared_ptr<Entity>> fetchFirstEntity(const NSFetchRequest& request,
                                                     const std::string& failureText) {
        auto rows = fetchEntities<Entity>(request, failureText);
        if (!rows) return rows.error();
        return rows->empty() ? std::shared_ptr<Entity>{} : rows->front();
    }

    Result<int64_t> countRecords(const NSFetchRequest& request, const std::string& failureText);
    Result<std::vector<NSDictionaryRow>> fetchDictionaryRows(const NSFetchRequest& request,
                                                             const std::string& failureText);

    // Batch writes log their outcome: "<message><count>" at info level on
    // success, "<failureText><description>" at error level on failure. The
    // context's row objects are refreshed afterwards.
    Result<NSBatchResult> executeBatch(const NSBatchUpdateRequest& request, const std::string& message,
                                       const std::string& failureText);
    Result<NSBatchResult> executeBatch(const NSBatchDeleteRequest& request, const std::string& message,
                                       const std::string& failureText);
    // Inserts the rows straight into the store (no save, no refresh); logs "<message>true|false"
    // at info level, or the failure; false on failure.
    bool executeBatchInsert(const std::string& entityName, std::vector<std::map<std::string, SQLValue>> rows,
                            const std::string& message, const std::string& failureText);

    // ---- Lookups by id ----------------------------------------------------------
    // Each waits on the context; absent when nothing matches (not a failure). A failed fetch
    // is logged with the lookup's failure text and returned as the error.

    // The row with this id; with onlyEnabled, only an enabled one. Use it inside a block on
    // the context.
    Result<std::shared_ptr<FileSourceEntity>> fetchFileSourceEntity(const UUID& id, bool onlyEnabled);
    // The source with this id, enabled or not.
    Result<std::optional<FileSource>> fetchFileSource(const UUID& id);
    // The row with this id; with onlyVisible, only an enabled, non-private one.
    Result<std::shared_ptr<MediaItemEntity>> fetchMediaItemEntity(const UUID& id, bool onlyVisible);
    Result<std::optional<MediaItem>> fetchMediaItem(const UUID& id, bool onlyVisible);
    // Whether the item (visible or not) lacks a poster or a backdrop, as MediaItem reads them
    // (side images included); none when there is no such item. Reads no credits or genres.
    Result<std::optional<bool>> mediaItemMissesArtwork(const UUID& id);
    // The show stored under this id; no id gives none without touching the store.
    Result<std::optional<MediaItemTVInfo>> fetchTVInfo(const std::optional<UUID>& id);

    // ---- Rows by TMDB key (first in the store's order; nullptr when none) ---------------
    Result<std::shared_ptr<MovieInfoEntity>> fetchMovieInfoEntity(int64_t tmdbID);
    Result<std::shared_ptr<TVInfoEntity>> fetchTVInfoEntity(int64_t tmdbID);
    Result<std::shared_ptr<MovieCollectionInfoEntity>> fetchMovieCollectionInfoEntity(int64_t tmdbID);
    Result<std::shared_ptr<PersonInfoEntity>> fetchPersonInfoEntity(int64_t tmdbID);
    // Every row whose key is in the list, in the store's order.
    Result<std::vector<std::shared_ptr<GenresInfoEntity>>>
    fetchGenresInfoEntities(const std::vector<int64_t>& tmdbIDs);
    Result<std::vector<std::shared_ptr<CreditInfoEntity>>>
    fetchCreditInfoEntities(const std::vector<std::string>& tmdbCreditIDs);
    Result<std::vector<std::shared_ptr<TVSeasonInfoEntity>>>
    fetchTVSeasonInfoEntities(const std::vector<int64_t>& tmdbIDs);
    Result<std::vector<std::shared_ptr<TVEpisodeInfoEntity>>>
    fetchTVEpisodeInfoEntities(const std::vector<int64_t>& tmdbIDs);

    // ---- Lists of items (rows of the context) ------------------------------------------
    using MediaItemEntities = Result<std::vector<std::shared_ptr<MediaItemEntity>>>;

    // Visible items, newest fileCreateDate first (the played list: newest updateDate first).
    MediaItemEntities fetchAllEnabledMediaItemEntities(bool requireFileSource);
    // Started (progress above 0), not watched and still shown in recently played.
    MediaItemEntities fetchAllPlayedMediaItemEntities();
    MediaItemEntities fetchAllWatchedMediaItemEntities(bool requireFileSource);
    // Never started and not marked watched.
    MediaItemEntities fetchAllUnwatchedMediaItemEntities(bool requireFileSource);

    // A title's files: a movie's by fileName; a collection's by the movie's release date,
    // then fileName; a show's by season, then episode. A negative or absent season number
    // lists the whole show (the episode number is then ignored); 0 is the specials season.
    MediaItemEntities fetchMediaItemEntitiesMovieID(const UUID& movieID, bool onlyVisible);
    MediaItemEntities fetchMediaItemEntitiesCollectionID(const UUID& collectionID, bool onlyVisible);
    MediaItemEntities fetchMediaItemEntitiesTVID(const UUID& tvID, std::optional<int64_t> seasonNumber,
                                                 std::optional<int64_t> episodeNumber, bool onlyVisible);
    // Files matched to a side-file show or movie, hidden ones included.
    MediaItemEntities fetchMediaItemEntitiesNfoTVID(const UUID& nfoTVID);
    MediaItemEntities fetchMediaItemEntitiesNfoMovieID(const UUID& nfoMovieID);

    // A library group's visible files (movie or show record), newest fileCreateDate first. The
    // rating band and the date range include their lower bound and exclude their upper one (an
    // era ends at the next 1 January, so its last day is whole); genre names and certifications
    // match exactly, and a genre takes only files of a source.
    MediaItemEntities fetchAllEnabledMediaItemEntitiesGenreName(const std::string& genreName);
    MediaItemEntities fetchAllEnabledMediaItemEntitiesCertification(const std::string& certification);
    MediaItemEntities fetchAllEnabledMediaItemEntitiesVoteAverage(double minVoteAverage,
                                                                  double maxVoteAverage);
    MediaItemEntities fetchAllEnabledMediaItemEntitiesReleaseDate(const Date& from, const Date& to);
    // The visible items among these ids, in the store's order.
    MediaItemEntities fetchAllEnabledMediaItemEntitiesIDs(const std::vector<UUID>& ids);

    MediaItemEntities fetchMediaItemEntitiesWithoutFileSource();
    // A person's credits, newest updateDate first.
    Result<std::vector<std::shared_ptr<CreditInfoEntity>>>
    fetchCreditInfoEntitiesPersonID(const UUID& personID);
    // Visible files of a kind (type compared without regard to case), newest first. With
    // "useLocalScrapperNfoFirst", a file with a side-file movie or show record counts as that.
    MediaItemEntities fetchAllMovieMediaItemEntities(bool requireFileSource);
    MediaItemEntities fetchAllTVMediaItemEntities(bool requireFileSource);
    MediaItemEntities fetchAllVideoMediaItemEntities(bool requireFileSource);
    // The conditions of those lists and of the watched and unwatched ones, for reads of their ids.
    static NSPredicate movieFilesCondition(bool requireFileSource);
    static NSPredicate tvFilesCondition(bool requireFileSource);
    static NSPredicate videoFilesCondition(bool requireFileSource);
    static NSPredicate watchedFilesCondition(bool requireFileSource);
    static NSPredicate unwatchedFilesCondition(bool requireFileSource);

    // A cloud record's id for the local item of the same source and path: true when an item was
    // found and took the id.
    Result<bool> updateMediaItemId(const UUID& id, const UUID& fileSourceID, const std::string& path);

    // ---- Media items as records ----------------------------------------------------------
    // One id per movie and per season of a show (its first visible file), newest file first.
    Result<std::vector<UUID>> getAllEnabledMovieTVMediaItemIds();
    // Every item's id, hidden ones included.
    Result<std::vector<UUID>> fetchAllMediaItemIds();
    // Visible items of a file source.
    Result<int64_t> getAllEnabledMediaItemsCount();
    Result<std::vector<MediaItem>> fetchScrapeFailedMediaItems();
    // The item of this source with exactly this path; without a source id, the item of no
    // source with that path.
    Result<std::optional<MediaItem>> fetchMediaItemAtPath(const std::optional<UUID>& fileSourceID,
                                                          const std::string& path);
    // Items of the source whose path contains subPath (case-sensitive).
    Result<std::vector<MediaItem>> fetchMediaItemsSubPath(const UUID& fileSourceID,
                                                          const std::string& subPath);
    // The item of a Local source's file by its path below the source's Documents folder, so that
    // a moved container still finds it. Nothing for other sources.
    Result<std::optional<MediaItem>> fetchLocalMediaItem(const FileSource& fileSource,
                                                         const std::string& path);
    // Path rows of a source; realPath lies in the folder (whole path components, case-sensitive:
    // "/Movies" never takes "/Movies2/a.mkv") and path ends with the suffix, each when given.
    // Rows without a realPath give nothing.
    Result<std::vector<MediaItemWithPath>>
    fetchMediaItemsWithPath(const UUID& fileSourceID, const std::optional<std::string>& realPathFolder,
                            const std::optional<std::string>& pathSuffix);
    // Path rows with their season numbers; the prefix compares without regard to case.
    Result<std::vector<MediaItemWithPath>> getMediaItemIdWithPathBy(const UUID& fileSourceID,
                                                                    const std::string& prefixPath);
    struct PlayedPath {
        std::string path;
        double progress = 0;
    };
    // Files of the source played beyond 0.0001, each distinct path and progress once.
    Result<std::vector<PlayedPath>> fetchPlayedMediaItems(const UUID& fileSourceID);
    // Visible files of a title, in the title lists' order.
    Result<std::vector<MediaItem>> fetchMediaItemsMovieID(const UUID& movieID);
    Result<std::vector<MediaItem>> fetchMediaItemsCollectionID(const UUID& collectionID);
    Result<std::vector<MediaItem>> fetchMediaItemsTVID(const UUID& tvID, std::optional<int64_t> seasonNumber,
                                                       std::optional<int64_t> episodeNumber);

    // ---- Cloud-sync snapshots (items of a source that is not Local; hidden ones included) --
    Result<int64_t> getAllCouldSyncMediaItemsCount();
    struct CloudSyncPage {
        std::vector<CloudSyncMediaItem> items;
        // Rows read for the page: a page of fewer rows than asked is the last, however many
        // records they gave.
        size_t fetchedRows = 0;
        bool isLastPage = true;
    };
    // Page `page` (from 0) in the order of the items' ids.
    Result<CloudSyncPage> fetchCloudSyncMediaItems(size_t page, size_t pageSize);
    Result<std::vector<CloudSyncMediaItem>> fetchCloudSyncMediaItemsFileSourceID(const UUID& fileSourceID);
    Result<std::vector<CloudSyncMediaItem>> fetchCloudSyncMediaItemsIDs(const std::vector<UUID>& ids);
    Result<std::vector<CloudSyncMediaItem>>
    fetchCloudSyncMediaItemsPaths(const UUID& fileSourceID, const std::vector<std::string>& paths);
    Result<std::optional<CloudSyncMediaItem>> fetchCloudSyncMediaItem(const UUID& id);
    Result<std::optional<MediaItemForCloudSyncValidate>> fetchMediaItemForCloudSyncValidate(const UUID& id);

    // ---- Titles ------------------------------------------------------------------------
    Result<std::optional<MediaItemMovieCollectionInfo>> fetchMovieCollectionInfo(const UUID& id);
    // Episode tiles of a show's visible files, by season and episode.
    Result<std::vector<DisplayMediaItem>> fetchEpisodeDisplayMediaItems(const UUID& tvID);
    // The same for a show known from side files only (its tiles carry no show id): the episode
    // tiles of the visible files of the side-file show the file `memberID` belongs to.
    Result<std::vector<DisplayMediaItem>> fetchSideFileEpisodeDisplayMediaItems(const UUID& memberID);
    // Movie tiles of a collection's visible files, by release date.
    Result<std::vector<DisplayMediaItem>> fetchMovieDisplayMediaItems(const UUID& collectionID);
    // The tile of one visible item.
    Result<std::optional<DisplayMediaItem>> fetchDisplayMediaItem(const UUID& id, bool groupIntoCollection,
                                                                  MediaType tvDisplayType);
    // An entry of a playlist or of the favourites.
    struct ListEntry {
        UUID mediaItemId;
        MediaType type = MediaType::Video;
    };
    // The tiles of the entries' visible items, each tile once (the first), then sorted.
    Result<std::vector<DisplayMediaItem>> collectDisplayMediaItems(const std::vector<ListEntry>& entries,
                                                                   MediaSortType sortType,
                                                                   MediaSortOrderType orderType);
    Result<std::vector<DisplayMediaItem>>
    fetchDisplayMediaItems(const std::vector<PlaylistMediaItem>& playlistItems, MediaSortType sortType,
                           MediaSortOrderType orderType);
    Result<std::vector<DisplayMediaItem>>
    fetchDisplayMediaItems(const std::vector<FavoriteMediaItem>& favoriteItems, MediaSortType sortType,
                           MediaSortOrderType orderType);
    // The episode at which watching a show goes on: the latest started one, an earlier
    // unplayed one when that was barely opened, or with none started the first unplayed one
    // after the watched ones. Nothing when there is none.
    Result<std::optional<DisplayMediaItem>> fetchResumeEpisode(const UUID& tvID);
    // Tiles of the titles a person is credited for (inside a block on the context).
    std::vector<DisplayMediaItem> fetchCreditDisplayMediaItems(const UUID& personID);
    // Episode files matched under the same search title (hidden ones included), without a
    // same-titled show of another year in the reference's season.
    Result<std::vector<MediaItem>> fetchSameTitleMediaItems(const UUID& id);
    // The show of the first matching file that has one: its whole record, or only the show's
    // own fields (no genres, seasons, episodes or credits), all that a file joining the stored
    // show takes from it.
    enum class ShowRecord { whole, ownFields };
    Result<std::optional<MediaItemTVInfo>> fetchTVInfoSearchTitle(const std::string& tmdbSearchTitle,
                                                                  int64_t tmdbSearchYear, int64_t seasonNumber,
                                                                  ShowRecord record = ShowRecord::whole);
    Result<std::optional<MediaItemTVInfo>> fetchTVInfoRelatedTmdbTVID(int64_t relatedTmdbTVID, int64_t seasonNumber,
                                                                      ShowRecord record = ShowRecord::whole);
    MediaItemEntities fetchMediaItemEntitiesTvTmdbID(int64_t tvTmdbID, int64_t seasonNumber,
                                                     int64_t episodeNumber);
    MediaItemEntities fetchMediaItemEntitiesMovieTmdbID(int64_t movieTmdbID);
    // The seasons of the NFO show's items (newest file first, each once), by season number;
    // equal numbers keep that order.
    Result<std::vector<std::shared_ptr<LocalTVSeasonInfoEntity>>>
    fetchLocalTVSeasonInfoEntities(const UUID& localTVID);

    // Everything a detail page shows, in one call; never fails (what is missing stays unset).
    DisplayMediaItemDetail fetchDisplayMediaItemDetail(const DisplayMediaItem& tile);

    // ---- Name search -------------------------------------------------------------------
    using SearchCompletion =
        std::function<void(std::vector<DisplayMediaItem>, std::vector<MediaItemPersonInfo>)>;
    // Visible titles whose file, movie, collection or show names contain the key (case and
    // diacritics ignored), each tile once, newest file first; and the people so named, by name.
    // The completion runs once, before the call returns.
    void searchMediaItems(const std::string& key, const SearchCompletion& completion);
    // The same, queued on the context; the completion runs on the context's queue.
    void searchMediaItemsAsync(const std::string& key, SearchCompletion completion);

    // ---- Saving scanned items and the clean-up -----------------------------------------
    // Stores a scraped item with its metadata rows (rows of the same TMDB ids are reused, and
    // files that waited for a new show are attached to it), pushes it to the cloud unless it
    // came from there, queues its thumbnail from thumbnailURL, and returns its tile. Nothing
    // when its source is gone or the file is already stored; an error when a read or the save
    // failed (then nothing is stored, pushed or queued). Concurrent saves of one file store one.
    Result<std::optional<DisplayMediaItem>> saveNewMediaItem(const MediaItem& mediaItem,
                                                             const std::optional<MediaItemTVInfo>& tvInfo,
                                                             const std::optional<URL>& thumbnailURL,
                                                             bool fromCloud);
    // Items from the cloud (not pushed back, no thumbnail) with their TV information (one per
    // item), each stored as saveNewMediaItem stores it and answered in the same way, in order,
    // but written in one transaction. When any item fails, nothing of that transaction is kept
    // and the items are saved one by one, so the others are stored and only the failing ones
    // answer an error.
    std::vector<Result<std::optional<DisplayMediaItem>>> saveNewCloudMediaItems(
        const std::vector<MediaItem>& items, const std::vector<std::optional<MediaItemTVInfo>>& tvInfos);
    // Items with their TV information and thumbnail URLs (one each), each stored, pushed and
    // answered as saveNewMediaItem does, in order, written in one transaction; a Local item that
    // takes over a stray row goes the single way. When the transaction fails, the items are saved
    // one by one, as above.
    std::vector<Result<std::optional<DisplayMediaItem>>> saveNewMediaItems(
        const std::vector<MediaItem>& items, const std::vector<std::optional<MediaItemTVInfo>>& tvInfos,
        const std::vector<std::optional<URL>>& thumbnailURLs, bool fromCloud);
    using LocalFileCompletion = std::function<void(std::optional<MediaItem>)>;
    // Makes sure a file opened from its local URL (or finished by a download) is in the
    // library: on the global queue, the stored item, else the file scraped by its name and
    // stored with `progress` (announced as "newDisplayMediaItem" of "kMediaItemUpdated"), or
    // nothing when the file is missing or the look-up failed. The completion runs once, off
    // the caller's thread.
    void saveMediaItem(const URL& localFileURL, double progress, LocalFileCompletion completion);
    // The same for a file of a file source about to play, read through accessURL: the stored
    // item (also one stored under an earlier container path), else the scraped and stored file.
    // Cloud-drive files are matched by their content hash where the service knows the drive.
    void saveMediaItem(const URL& accessURL, std::shared_ptr<const FileObject> fileObject,
                       const FileSource& fileSource, LocalFileCompletion completion);
    // Queued on the context: removes the items of sources that are gone, with
    // checkLocalFileSources the Local sources (and providers) whose folder is gone, and the
    // items of no source whose file is gone. A failed read removes nothing.
    void clearAllDirtyMediaItems(bool checkLocalFileSources);

    // ---- File sources -----------------------------------------------------------------
    // Writes save before they hand anything on: a failed save is rolled back, reported, and
    // neither pushed nor announced. Adds and updates of Local sources are not pushed; the
    // sync engine's cached list is reloaded instead. Deletes are pushed for every kind.

    // Every source (or the enabled ones), sorted on one attribute; a failed read is logged.
    Result<std::vector<FileSource>> fetchFileSources(bool needEnabled, FileSourceSortType sortType,
                                                     FileSourceSortOrderType orderType);
    // The same in the user's saved order, read anew on every call.
    Result<std::vector<FileSource>> fetchFileSourcesInSavedOrder(bool needEnabled);
    Result<std::vector<FileSource>> fetchAllFileSources();
    // One provider's sources, enabled or not, in the saved order.
    Result<std::vector<FileSource>> fetchFileSources(const UUID& providerID);
    // The enabled sources without the Local ones whose folder is gone.
    Result<std::vector<FileSource>> fetchAvailableFileSources();
    // Stores a new enabled source unless an equal one (same provider, path and share) is
    // stored: then that one comes back unchanged. Fails when the list cannot be read or the
    // save fails.
    Result<FileSource> addFileSource(const std::string& name, const std::string& path,
                                     const FileSourceProvider& provider,
                                     const std::optional<std::string>& share);
    // Writes the record onto its row with a new updateDate; false when there is no row or the
    // save failed.
    bool updateFileSource(FileSource record);
    // The source and its items, with one updateDate; an unknown id changes nothing.
    void enableFileSource(const UUID& id);
    void disableFileSource(const UUID& id);
    // The source, its items, privacy folders and side-file records.
    void deleteFileSource(const UUID& id);
    // Every source of a provider and what belongs to the given ones (read before the delete).
    // fromCloud: the deletion came from the cloud, so nothing is deleted there again.
    void deleteFileSources(const UUID& providerID, const std::vector<FileSource>& fileSources,
                           bool fromCloud);
    // Inserts in one batch the records not stored yet (and each only once).
    void batchInsertFileSources(const std::vector<FileSource>& fileSources);

    // ---- Providers ---------------------------------------------------------------------
    // Server credentials and drive tokens are stored encrypted; Local providers are not pushed.

    // Every provider (or the enabled ones), newest first.
    Result<std::vector<FileSourceProvider>> fetchFileSourceProviders(bool onlyEnabled);
    // The enabled providers without the Local ones whose folder is gone.
    Result<std::vector<FileSourceProvider>> getAllAvailableFileSourcesProviders();
    Result<std::shared_ptr<FileSourceProviderEntity>> fetchFileSourceProviderEntity(const UUID& id,
                                                                                    bool onlyEnabled);
    Result<std::optional<FileSourceProvider>> fetchFileSourceProvider(const UUID& id);
    // Stores a provider from a sign-in or server form unless the same account is stored: a
    // drive account signed in again takes the new tokens (keeping its id, createDate and
    // isEnable); any other stored provider comes back unchanged. Fails when the list cannot be
    // read, a credential cannot be encrypted or the save fails. With `untilFirstSource` a new
    // account stays on this device until a source of it is stored (a server form's account,
    // before the user chose a place of it): an add given up never reaches the cloud.
    Result<FileSourceProvider> addFileSourceProvider(FileSourceProviderType type, const std::string& name,
                                                     const std::optional<std::string>& path,
                                                     const std::optional<CloudFileConfig>& config,
                                                     bool untilFirstSource = false);
    // Writes the record with its server in lower case and a new updateDate; false when there
    // is no row or the save failed.
    bool updateFileSourceProvider(FileSourceProvider record);
    // The provider, then its sources with what belongs to them; nothing more when the
    // provider's row could not be deleted. `inCloud` false: an account that never left this
    // device, whose deletion is not sent either.
    void deleteFileSourceProvider(const UUID& id, bool inCloud = true);
    // Inserts in one batch the legacy records not stored yet, credentials encrypted.
    void batchInsertFileSourceProviders(const std::vector<FileSourceProvider>& providers);

    // At launch: Local sources and providers with a Documents-relative path get their absolute
    // path under the current Documents folder, through the updates above (one "kFileSourceChanged"
    // per changed source). A relative path that would leave the folder changes nothing.
    void updateSandboxPaths();

    // ---- Home rows ---------------------------------------------------------------------
    // One stored row per display kind; the library section lists them by ascending sequence.

    Result<std::vector<HomeResourceDisplayType>> fetchHomeResourceDisplayTypes(bool onlyEnabled);
    Result<std::shared_ptr<HomeResourceEntity>> fetchHomeResourceEntity(MediaDisplayType displayType);
    Result<std::optional<HomeResourceDisplayType>> fetchHomeResourceDisplayType(MediaDisplayType displayType);
    // [library section, file sources, media servers]: the library section holds the stored rows,
    // the default rows while none is stored, and is left out when every stored row is off.
    std::vector<HomeResource> fetchHomeResources(bool onlyEnabled);
    // The section editor's list: the library section's rows take their list positions, the
    // rows it leaves out follow, all in one save (defaults stored first when the store has
    // none). Pushed and announced only once saved; false when nothing could be saved.
    bool saveHomeResources(const std::vector<HomeResource>& resources);
    // Inserts the kinds not stored yet, after the stored rows; false when nothing was inserted.
    bool insertHomeResourceDisplayTypes(const std::vector<HomeResourceDisplayType>& rows);
    // The default rows into an empty store; false when the store could not be read or written.
    bool insertDefaultHomeResourcesIfNeeded();

    // ---- Media servers ------------------------------------------------------------------
    // Credentials are encrypted into the record by the add; rows store what records carry.
    // Writes push and announce ("kMediaServerChanged") only once saved.

    // Every account in the user's order (ascending sequence).
    Result<std::vector<MediaServer>> listAllMediaServers();
    Result<std::shared_ptr<MediaServerEntity>> fetchMediaServerEntity(const UUID& id);
    Result<std::optional<MediaServer>> fetchMediaServer(const UUID& id);
    // Writes every record whose row exists, with one new updateDate, in one save; pushes only
    // those. False when the save failed.
    bool updateMediaServerList(std::vector<MediaServer> servers);
    // False when there is no row or the save failed.
    bool updateMediaServer(MediaServer server, bool postNotification);
    // Stores a new account at the end of the list unless the same account is stored: one of the
    // same type takes the new fields under its id, one of another type comes back unchanged.
    // Fails when the list cannot be read, a credential cannot be encrypted or the save fails.
    Result<MediaServer> addMediaServer(MediaServerType type, const std::string& name,
                                       const CloudFileConfig& config);
    // Inserts in one batch the legacy records not stored yet, each account once.
    void insertMediaServers(const std::vector<MediaServer>& servers);
    void removeMediaServer(const UUID& id);

    // ---- Metadata rows by TMDB key ---------------------------------------------------------
    // Inside a block on the context: each finds the stored row of every record's key or inserts
    // one (a key listed twice gives one row), one row per record in record order. With
    // updateExisting, found rows take the record's values and their child lists are replaced;
    // without, found rows and their children stay as stored. Nothing is saved. A failed look-up
    // is logged and returned, and the caller's write is to be given up (rolled back).
    template <class Entity> using UpsertedRows = Result<std::vector<std::shared_ptr<Entity>>>;
    UpsertedRows<TVSeasonInfoEntity>
    fetchOrInsertSeasonEntities(const std::vector<MediaItemTVSeasonInfo>& seasons, bool updateExisting);
    UpsertedRows<TVEpisodeInfoEntity>
    fetchOrInsertEpisodeEntities(const std::vector<MediaItemTVEpisodeInfo>& episodes, bool updateExisting);
    Result<std::shared_ptr<MovieCollectionInfoEntity>>
    fetchOrInsertMovieCollectionEntity(const MediaItemMovieCollectionInfo& collection, bool updateExisting);
    // A found genre keeps a stored name or date that the record lacks.
    UpsertedRows<GenresInfoEntity> fetchOrInsertGenreEntities(const std::vector<MediaItemGenresInfo>& genres,
                                                              bool updateExisting);
    // Credits are found by their TMDB credit id; one without an id is found among `ownCredits`
    // (the credits its title holds now) by its person, job, part and name, else inserted.
    UpsertedRows<CreditInfoEntity>
    fetchOrInsertCreditEntities(const std::vector<MediaItemCreditInfo>& credits, bool updateExisting,
                                const std::vector<std::shared_ptr<CreditInfoEntity>>& ownCredits = {});
    Result<std::shared_ptr<PersonInfoEntity>> fetchOrInsertPersonEntity(const MediaItemPersonInfo& person,
                                                                        bool updateExisting);

    // ---- Writes onto one stored item ---------------------------------------------------------
    // A rescrape: season and episode numbers, and the row's movie or show overwritten from the
    // records with their collection, genres, credits and seasons (stored seasons the records
    // leave out stay, after the others). No movie or show is attached where the row has none;
    // without either record the row becomes a plain video. Pushed only once saved. The row's
    // tile (an episode's is its show's); absent when no row has the id or the row's file source
    // is gone (then nothing is written); an error when a read or the save failed (nothing is
    // written or pushed).
    Result<std::optional<DisplayMediaItem>> updateMediaItem(const MediaItem& mediaItem,
                                                            const std::optional<MediaItemTVInfo>& tvInfo);
    // A rescrape that found the file's show already stored: the item becomes, in place, an episode
    // of that show in `seasonNumber` (type TV, the show's ids and texts, no longer failed; every
    // other field, its id, playlists and favourites kept), saved and pushed as one update. The
    // tile; absent when the item, its source or the show is gone (nothing written).
    Result<std::optional<DisplayMediaItem>> reuseStoredShow(const UUID& id, const MediaItemTVInfo& show,
                                                            int64_t seasonNumber);
    // The last track choices; false when there is no row or the save failed. An external
    // subtitle is stored by its location (index -1), an embedded one by its position, none as
    // no path and -1.
    bool updateLastAudioIndex(const UUID& id, int64_t index);
    bool updateLastMainSubtitle(const UUID& id, const std::optional<LastLoadSubtitle>& subtitle);
    bool updateLastSecondSubtitle(const UUID& id, const std::optional<LastLoadSubtitle>& subtitle);
    // A disabled item shown again, pushed and announced ("kMediaItemUpdated") once saved; absent
    // when there is none or it is already enabled.
    Result<std::optional<MediaItem>> enableMediaItem(const UUID& id);
    // The file of an item moved or renamed inside its source: the item takes the new location
    // and keeps its id and all that hangs on it (play state, playlists, favourites). Pushed and
    // announced once saved; absent when there is no such item.
    struct FileLocation {
        std::string path;
        std::string realPath;
        std::string fileName;
        std::optional<std::string> fileParent;
        std::optional<Date> fileUpdateDate;
    };
    Result<std::optional<MediaItem>> relocateMediaItem(const UUID& id, const FileLocation& location);
    // Inside a block: the items waiting for this show (its TMDB id as their related show, season
    // and episode 0 or more, no show yet) take it. Saves nothing.
    std::optional<NSError> attachWaitingVideoItems(const std::shared_ptr<TVInfoEntity>& show);
    // Inside a block: a movie's or show's collection, genres, credits and seasons from its record
    // (with updateExisting, replacing the lists it has); the error of a failed look-up.
    std::optional<NSError> attachMovieMetadata(MovieInfoEntity& movie, const MediaItemMovieInfo& record,
                                               bool updateExisting);
    std::optional<NSError> attachShowMetadata(TVInfoEntity& show, const MediaItemTVInfo& record,
                                              bool updateExisting);
    // Inside a block: the season of the row's show that it is in, when the row is its only file.
    void removeSeasonLeftBy(MediaItemEntity& row);

    // ---- Manual match --------------------------------------------------------------------------
    // Each queues its block on the context and returns; the completion runs there once, with the
    // item's new tile, or absent when there is no such item, the show lacks the season, or the
    // save failed (then nothing is written, pushed or reported). Titles already stored are shared
    // (a stored show gains the season it lacks); a new show takes the items waiting for it. The
    // season the item leaves goes when it was its only file. Unused titles are cleaned after.
    // The match is reported by the file's content hash (with updateHashScrape) only for drive
    // files outside privacy folders, and only while the setting allows it.
    using MatchCompletion = std::function<void(std::optional<DisplayMediaItem>)>;
    // The item becomes an episode of the show (the show it has already: a rescrape of it, where
    // negative numbers keep the stored ones).
    void applyTVMatch(const UUID& id, const TMDBTVInfo& tvInfo, int64_t seasonNumber, int64_t episodeNumber,
                      bool updateHashScrape, bool mergeCloudUpload, MatchCompletion completion);
    void applyMovieMatch(const UUID& id, const TMDBMovieInfo& movieInfo, bool updateHashScrape,
                         MatchCompletion completion);
    // The item becomes a plain video waiting for no show; its thumbnail is renewed afterwards.
    void clearMatch(const UUID& id, MatchCompletion completion);

    // ---- Play state ------------------------------------------------------------------------
    // Writes report false when the store refused them; then nothing follows (no push, no next
    // episode, no Trakt mark).

    // Progress of many items in one batch: above 0.95 counts as finished (1.0, watched). Pushed
    // afterwards; a finished list brings the show's next unfinished episode after the last id
    // forward (progress kept, or just above 0 when never played; "kRecentlyPlayedUpdated").
    bool updateMediaItemsProgress(const std::vector<UUID>& ids, double progress);
    // The position a play has reached so far, written on this device only (below the watched
    // mark): the play's end or stop writes it again, and that write goes to the cloud.
    bool updateMediaItemsPlayingProgress(const std::vector<UUID>& ids, double progress);
    // The tile's visible files (a whole show, season, collection, movie, episode or one video)
    // watched from the start or reset to it, and the mark sent to Trakt.
    bool setWatched(const DisplayMediaItem& tile, bool watched);
    // The marks that change something for the tile's visible files: watched while one of them
    // is not, unwatched while one of them is watched or started.
    struct WatchMarks {
        bool canMarkWatched = true;
        bool canMarkUnwatched = true;
    };
    WatchMarks watchMarksOf(const DisplayMediaItem& tile);
    bool removeFromRecentlyPlayed(const std::vector<DisplayMediaItem>& tiles);
    // Queued on the context; a row already shown there is left alone.
    void markDisplayableInRecently(const UUID& id);
    // Fills the size the file's info lacks; the duration (unless within a second of the
    // stored one) and the HDR flags follow the latest playback. Not pushed. False when there is no row, it has no file facts, or the save
    // failed.
    bool updatePlaybackMediaInfo(const UUID& id, int64_t width, int64_t height, double duration, bool isHDR,
                                 bool isDolbyVision);

    // ---- Home rows ---------------------------------------------------------------------------
    // Tiles of the home rows, sorted, each tile once; at most `limit` (none for 0) unless
    // fetchAll or a negative limit. Recently added, movies and shows keep one file per title.
    // The watched row holds a show only when all its files are watched, and a collection's tile
    // only when each of its movies has a watched file; the unwatched row a show only while none
    // of its files was started, and a collection's tile only while none of its files was.
    std::vector<DisplayMediaItem> fetchRecentlyPlayedDisplayItems(int64_t limit, bool fetchAll,
                                                                  MediaSortType sortType,
                                                                  MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchRecentlyAddedDisplayItems(int64_t limit, bool fetchAll,
                                                                 MediaSortType sortType,
                                                                 MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchMovieDisplayItems(int64_t limit, bool fetchAll, MediaSortType sortType,
                                                         MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchTVShowDisplayItems(int64_t limit, bool fetchAll,
                                                          MediaSortType sortType,
                                                          MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchOtherDisplayItems(int64_t limit, bool fetchAll, MediaSortType sortType,
                                                         MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchWatchedDisplayItems(int64_t limit, bool fetchAll,
                                                           MediaSortType sortType,
                                                           MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchUnwatchedDisplayItems(int64_t limit, bool fetchAll,
                                                             MediaSortType sortType,
                                                             MediaSortOrderType orderType);

    // ---- Library groups ------------------------------------------------------------------------
    // A group's members are its visible files, one tile per title (a genre shows a collection of
    // two or more movies as one tile; the other kinds list each movie), in the given order. Its
    // count is the number of its titles (shows and movies), read with the same condition; its
    // cover the newest file of it with a backdrop.
    std::vector<DisplayMediaItem> fetchDisplayMediaItemsGenre(const std::string& genre,
                                                              MediaSortType sortType,
                                                              MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchDisplayMediaItemsRating(double minRating, double maxRating,
                                                               MediaSortType sortType,
                                                               MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchDisplayMediaItemsReleaseDate(const Date& minReleaseDate,
                                                                    const Date& maxReleaseDate,
                                                                    MediaSortType sortType,
                                                                    MediaSortOrderType orderType);
    std::vector<DisplayMediaItem> fetchDisplayMediaItemsCertification(const std::string& certification,
                                                                      MediaSortType sortType,
                                                                      MediaSortOrderType orderType);
    // The titles a person is credited for: a credited show once (not again through its seasons
    // and episodes), each tile once, in the given order.
    std::vector<DisplayMediaItem> fetchDisplayMediaItemsPersonID(const UUID& personID, MediaSortType sortType,
                                                                 MediaSortOrderType orderType);
    int64_t countTitlesGenre(const std::string& genre);
    int64_t countTitlesRating(double minRating, double maxRating);
    int64_t countTitlesReleaseDate(const Date& minReleaseDate, const Date& maxReleaseDate);
    int64_t countTitlesCertification(const std::string& certification);
    std::optional<DisplayMediaItem> fetchCoverItemGenre(const std::string& genre);
    std::optional<DisplayMediaItem> fetchCoverItemRating(double minRating, double maxRating);
    std::optional<DisplayMediaItem> fetchCoverItemReleaseDate(const Date& minReleaseDate,
                                                              const Date& maxReleaseDate);
    std::optional<DisplayMediaItem> fetchCoverItemCertification(const std::string& certification);
    // Shows and movies of a source, each once, and every other video file.
    std::map<MediaType, int64_t> getDisplayMediaItemCount();
    // The groups of one kind with their counts and covers: genres and certifications by name,
    // bands and eras from the top; at most `limit` unless fetchAll or a limit below 1. A group
    // whose titles all lack a backdrop stays, without a picture.
    std::vector<DisplayMediaItemGroup> getDisplayMediaItemGroup(MediaGroupType type, int64_t limit,
                                                                bool fetchAll);
    std::vector<DisplayMediaItemGroup> makeScoreGroups(const std::vector<double>& voteAverages);
    std::vector<DisplayMediaItemGroup> makeYearEraGroups(const std::vector<Date>& releaseDates);

    // ---- Privacy folders -----------------------------------------------------------------------
    // Folders of a source hidden from the library. Local folders are compared by their path below
    // Documents, so that one recorded under an earlier container is still found.
    Result<std::vector<PrivacyFolder>> fetchAllPrivacyFolders();
    Result<std::shared_ptr<PrivacyFolderEntity>> fetchPrivacyFolderEntity(const UUID& id);
    Result<std::optional<PrivacyFolder>> fetchPrivacyFolder(const UUID& id);
    Result<std::vector<PrivacyFolder>> fetchPrivacyFolders(const std::vector<UUID>& ids);
    Result<std::vector<PrivacyFolder>> fetchPrivacyFoldersOfSource(const UUID& fileSourceID);
    Result<std::vector<PrivacyFolder>> fetchPrivacyFoldersOfProvider(const UUID& fileSourceProviderID);
    // The folder recorded for exactly this path (empty: the path is not private).
    Result<std::vector<PrivacyFolder>> fetchPrivacyFolders(FileSourceProviderType providerType,
                                                           const UUID& fileSourceID, const std::string& path);
    // At most the one Local folder whose Documents-relative path is subPath.
    Result<std::vector<PrivacyFolder>> fetchPrivacyFoldersSubPath(const UUID& fileSourceID,
                                                                  const std::string& subPath);
    // Whether the path lies in one of the source's folders (see isPathInFolder); an error when
    // the folders could not be read, so that a failing store does not expose private items.
    Result<bool> isInPrivacyFolder(FileSourceProviderType providerType, const UUID& fileSourceID,
                                   const std::string& path);
    // The same against the source's folders read before.
    static bool isInPrivacyFolder(FileSourceProviderType providerType, const std::vector<PrivacyFolder>& folders,
                                  const std::string& path);

    // ---- Source and flag updates --------------------------------------------------------------
    // Batch writes; false when the store refused them (then nothing is announced).

    // The source's items that change take the flag and the date (now when absent); announced
    // as "kMediaItemUpdated" with the source's id.
    bool enableMediaItems(const UUID& fileSourceID, const std::optional<Date>& updateDate);
    bool disableMediaItems(const UUID& fileSourceID, const std::optional<Date>& updateDate);
    // The items in the folder (whole path components; Local items by their path below
    // Documents) take isPrivacy. Releasing a folder leaves the items of the source's other
    // private folders hidden. Announced as above.
    bool updateMediaItemsPrivacyStatus(const UUID& fileSourceID, FileSourceProviderType providerType,
                                       const std::string& path, const std::optional<std::string>& rootName,
                                       bool isPrivacy, const std::optional<Date>& updateDate);
    // "local" or "online" metadata; no date stamped, nothing announced.
    bool updateMediaItemsScrapperInfoType(const std::vector<UUID>& ids, bool useLocalInfo);
    // A stored item whose source is gone moves to this one, enabled; its paths, provider and
    // privacy stay as they were. The tile, or nothing when there is no row or the save failed.
    std::optional<DisplayMediaItem> reattachMediaItem(const UUID& id, const UUID& fileSourceID);
    // Queued: the files of a movie (or of one episode of a show) by TMDB id get a new updateDate
    // and are pushed.
    void touchMediaItems(MediaType type, int64_t tmdbID, std::optional<int64_t> seasonNumber,
                         std::optional<int64_t> episodeNumber);

    // ---- Deletes -------------------------------------------------------------------------------
    // Each reports whether the store deleted; only then do the cloud delete and the removal of
    // scraped records that nothing uses follow. Playlist and favourite entries of items that are
    // gone are removed after every delete.
    bool deleteMediaItems(const std::vector<UUID>& ids);
    // With syncToCloud, the item's cloud record too (items of Local sources have none).
    bool deleteMediaItem(const UUID& id, bool syncToCloud);
    // fromCloud: the deletion came from the cloud, so nothing is deleted there again.
    bool deleteMediaItems(const UUID& fileSourceID, bool fromCloud);
    bool deleteMediaItems(const UUID& fileSourceID, const std::vector<std::string>& paths);
    // The items of a folder of the source (whole path components; Local items by their path
    // below Documents, other items by realPath, ending in pathSuffix when given).
    bool deleteMediaItems(const UUID& fileSourceID, const std::string& parentFolder,
                          FileSourceProviderType providerType, const std::optional<std::string>& pathSuffix);
    // The items behind the tiles, hidden ones included: a collection's, a movie's, a show's, a
    // season's or an episode's files, or the tile's own file; a title matched only through side
    // files takes every file of that side-file title and its side-file records along.
    bool deleteDisplayMediaItems(const std::vector<DisplayMediaItem>& tiles);
    // Queued: movies and shows without files, collections without movies, genres without
    // titles, seasons without a show, episodes without a season, credits without an owner, and
    // then persons without credits.
    void deleteAllUselessScrapeInfo();
    // The item of no source stored at this path.
    Result<std::optional<MediaItem>> fetchMediaItemWithoutFileSource(const std::string& path);

    // ---- Favourites and playlists ----------------------------------------------------------
    // A favourite names its item by id (and a show's or collection's TMDB id), never by a join.

    // Newest first; rows that give no record are left out.
    Result<std::vector<FavoriteMediaItem>> fetchAllFavorites();
    // Inserts in one batch the favourites equal to no stored one and to no earlier one of the
    // list, and returns them; nothing is written when the stored list cannot be read.
    Result<std::vector<FavoriteMediaItem>> insertFavorites(const std::vector<FavoriteMediaItem>& favorites);
    // The tiles as favourites, each once and only when not a favourite yet; pushed. True when
    // one was added. A tile that cannot be a favourite (canFavorite) adds nothing.
    bool addFavorite(const std::vector<DisplayMediaItem>& tiles);
    // A favourite of the tile could be found again: a show, season or collection has its TMDB id.
    static bool canFavorite(const DisplayMediaItem& tile);
    // The favourites the tiles stand for (also one stored without its show's TMDB id), in one
    // save; pushed once saved. False when the store refused.
    bool removeFavorites(const std::vector<DisplayMediaItem>& tiles);
    // Every tile is a favourite (true for none).
    bool isFavorite(const std::vector<DisplayMediaItem>& tiles);
    // Pages in a stable order, for the cloud upload.
    Result<std::vector<FavoriteMediaItem>> fetchFavorites(size_t page, size_t pageSize);
    Result<int64_t> fetchFavoriteCount();
    // The favourites' tiles, the latest added first; at most `limit` (unless fetchAll or a limit
    // below 1), then sorted.
    std::vector<DisplayMediaItem> fetchFavoriteDisplayItems(int64_t limit, bool fetchAll,
                                                            MediaSortType sortType,
                                                            MediaSortOrderType orderType);
    Result<std::vector<std::shared_ptr<FavoriteMediaItemEntity>>> fetchAllFavoriteEntities();
    Result<std::shared_ptr<FavoriteMediaItemEntity>> fetchFavoriteMediaItemEntity(const UUID& id);
    Result<std::optional<FavoriteMediaItem>> fetchFavoriteMediaItem(const UUID& id);
    // Favourites of the items this library removed (`removedItemIDs`) and that are still gone, in
    // one save; pushed and announced ("kMediaItemUpdated"). A favourite of an item this library
    // never held (another device's own files) stays: only the device that removed the item may.
    void removeMissingFavoriteItems(const std::vector<UUID>& removedItemIDs);
    // With entries, sorted on one attribute; at most `limit` unless fetchAll.
    Result<std::vector<Playlist>> fetchAllPlaylists(PlaylistSortType sortType,
                                                    PlaylistSortOrderType orderType, size_t limit,
                                                    bool fetchAll);
    // The legacy playlists whose name no stored playlist has, each id once, with their entries,
    // in one save; nothing is pushed. An entry listed in several playlists is one row in each.
    // False when the stored list could not be read or the save failed (then nothing is stored).
    bool importLegacyPlaylists(const std::vector<Playlist>& playlists);

    // ---- Playlists -------------------------------------------------------------------------------
    // Writes save before they hand anything on: a refused save is rolled back and reported, and
    // nothing is pushed or announced. An entry row is shared by the playlists that hold it.

    // A new playlist of exactly this name, or the stored one of that name (nothing written);
    // absent when that one cannot be read as a playlist.
    Result<std::optional<Playlist>> addPlaylist(const std::string& name);
    // Writes id, name and dates with a new updateDate; false when there is no row or the save failed.
    bool updatePlaylist(const Playlist& playlist);
    Result<std::optional<Playlist>> fetchPlaylist(const UUID& id);
    Result<std::shared_ptr<PlaylistEntity>> fetchPlaylistEntity(const UUID& id);
    Result<std::shared_ptr<PlaylistEntity>> fetchPlaylistEntityName(const std::string& name);
    Result<std::shared_ptr<PlaylistMediaItemEntity>> fetchPlaylistMediaItemEntity(const UUID& id);
    Result<std::optional<PlaylistMediaItem>> fetchPlaylistMediaItem(const UUID& id);
    Result<std::vector<std::shared_ptr<PlaylistMediaItemEntity>>> fetchAllPlaylistMediaItemEntities();
    // Entries that no playlist holds.
    Result<std::vector<PlaylistMediaItem>> fetchUnattachedPlaylistMediaItems();
    // Inside a block: one row per entry, in order: the first stored row of the same entry (see
    // isSamePlaylistEntry; its updateDate now), else a new row. Saves nothing.
    Result<std::vector<std::shared_ptr<PlaylistMediaItemEntity>>>
    findOrInsertPlaylistMediaItemEntities(const std::vector<PlaylistMediaItem>& entries);
    // The tiles' files (a show's, a season's or a collection's visible files, else the tile
    // itself), each once, appended after the playlist's entries (one it holds keeps its place).
    // False when the tiles stand for no file (nothing is changed or pushed then), the playlist is
    // gone or the save failed.
    bool addToPlaylist(const std::vector<DisplayMediaItem>& tiles, const Playlist& playlist);
    // The tiles' files taken out of the playlist; the playlist as stored afterwards (unchanged
    // when it is gone), or the error of a refused save. Entries no playlist holds any more are
    // deleted afterwards (queued).
    Result<Playlist> removeFromPlaylist(const std::vector<DisplayMediaItem>& tiles, const Playlist& playlist);
    Result<Playlist> removePlaylistMediaItems(const std::vector<PlaylistMediaItem>& entries,
                                              const Playlist& playlist);
    // Every file of the tiles is in the playlist (without one: in some playlist); false for none.
    bool isInPlaylist(const std::vector<DisplayMediaItem>& tiles, const std::optional<Playlist>& playlist);
    // The playlist's row; its entries are left to the clean-up. Announced ("kPlaylistItemChanged")
    // only when deleted.
    bool deletePlaylist(const Playlist& playlist);
    bool deleteUnattachedPlaylistMediaItems();
    // On a global queue: entries of the items this library removed (`removedItemIDs`) and that are
    // still gone leave every playlist ("kMediaItemUpdated" when one did); entries of items it never
    // held stay, as favourites do. A failed read of the library changes nothing. `completion` runs
    // when done.
    void removeMissingItemsFromPlaylists(const std::vector<UUID>& removedItemIDs,
                                         std::function<void()> completion = {});
    // The playlist's tiles, entries oldest first (an undated one counts as now), each tile once,
    // then sorted; absent when the playlist was read without its entries.
    std::optional<std::vector<DisplayMediaItem>>
    displayMediaItems(const Playlist& playlist, MediaSortType sortType, MediaSortOrderType orderType);

    // ---- Privacy folder edits -----------------------------------------------------------------
    // Each write saves before it hands anything on: a refused write is reported, and neither
    // pushed nor followed by a change of the items' flag. Folders of Local sources are not pushed.

    // Stores the folder (a folder already recorded for the same source and path keeps its id and
    // createDate and is refreshed) and makes the source's items in it private.
    Result<PrivacyFolder> addPrivacyFolder(const std::string& path,
                                           const std::optional<std::string>& rootName,
                                           const UUID& fileSourceID, const UUID& fileSourceProviderID,
                                           FileSourceProviderType fileSourceProviderType,
                                           const std::optional<std::string>& cloudDriveFileID);
    // Writes the folder onto its row with a new updateDate; false when there is no row or the
    // save failed.
    bool updatePrivacyFolder(const PrivacyFolder& folder);
    // The folder, and its items shown again (those under another private folder of the source
    // stay hidden).
    bool deletePrivacyFolder(const UUID& id, const std::optional<std::string>& rootName);
    bool deletePrivacyFolders(const std::vector<PrivacyFolder>& folders, const UUID& fileSourceID,
                              const std::optional<std::string>& rootName);
    // Every folder of a source or provider, read by the caller beforehand (`folders`, for the
    // cloud delete); items are left to the caller. fromCloud: nothing is deleted there again.
    bool deletePrivacyFoldersFileSourceID(const UUID& fileSourceID, const std::vector<PrivacyFolder>& folders,
                                          bool fromCloud);
    bool deletePrivacyFoldersFileSourceProviderID(const UUID& fileSourceProviderID,
                                                  const std::vector<PrivacyFolder>& folders, bool fromCloud);
    // On clearDirtyPrivacyFolderQueue: asks the provider for each folder of the source (drives by
    // the folder's file id, Local folders by their path below Documents) and deletes the folders
    // it definitely no longer has: "no such item", or a file id now naming an item of another
    // name. Other answers keep the folder; every wait is bounded. `completion` runs when done.
    void clearDirtyPrivacyFolders(std::shared_ptr<FileProvider> provider, const FileSource& fileSource,
                                  std::function<void()> completion = {});

    // ---- Side-file records ---------------------------------------------------------------------
    // Records one side file met by a walk. A file on the device is recorded when a file exists
    // at accessURL (its path, real path and Documents-relative local path); any other file,
    // unless its source and path are recorded already, once its local copy is made. A file
    // without a kind, source, provider kind or path, or whose copy fails or is refused, is not
    // recorded. A file recorded already is read again when its size or modification date
    // changed (a remote one's copy replaced first): its record takes the new values and waits
    // to be matched again, which reads it anew for the items it describes.
    // Awaits the copy: call it in a task, never on the main queue.
    void addLocalScrapperFileInfo(const std::shared_ptr<FileObject>& fileObject, const FileSource& fileSource,
                                  const std::shared_ptr<FileProviderBasic>& fileProvider,
                                  const std::optional<std::string>& accessURL);
    // Inserts the record as a new row and saves.
    void insertLocalScrapperFileInfo(const LocalScrapperFileInfo& info);
    // The row `id` takes the size, modification date and local path of a file read again and
    // waits to be matched again; its links stay until the new match replaces them. Saves.
    void markLocalScrapperFileInfoChanged(const UUID& id, const LocalScrapperFileInfo& read);
    // Rows by id, for use inside a block on the context.
    Result<std::shared_ptr<LocalScrapperFileInfoEntity>> fetchLocalScrapperFileInfoEntity(const UUID& id);
    Result<std::shared_ptr<LocalTVInfoEntity>> fetchLocalTVInfoEntity(const UUID& id);
    Result<std::shared_ptr<LocalTVSeasonInfoEntity>> fetchLocalTVSeasonInfoEntity(const UUID& id);
    Result<std::shared_ptr<LocalTVEpisodeInfoEntity>> fetchLocalTVEpisodeInfoEntity(const UUID& id);
    Result<std::shared_ptr<LocalMovieInfoEntity>> fetchLocalMovieInfoEntity(const UUID& id);
    // The record of the source's side file at this listed path.
    Result<std::optional<LocalScrapperFileInfo>> fetchLocalScrapperFileInfo(const UUID& fileSourceID,
                                                                            const std::string& path);
    // Light rows of a source; realPath starts with the prefix (case-sensitive) and, with a prefix,
    // path ends with the suffix.
    Result<std::vector<LocalScrapperFileInfoWithPath>>
    fetchLocalScrapperFileInfoWithPaths(const UUID& fileSourceID, const std::optional<std::string>& realPathPrefix,
                                        const std::optional<std::string>& pathSuffix);
    // The source's side files not yet matched that have a local copy, in store order.
    Result<std::vector<LocalScrapperFileInfo>> fetchUnmatchedLocalScrapperFileInfos(const UUID& fileSourceID);
    // Store the record (once per record id, refreshed on each link), point the item and the
    // side file at it, and mark the side file matched. Nothing when the item (any visibility)
    // or the side file is gone. The episode link also takes the record's season and episode
    // numbers onto the item, each when it is 0 or more and differs.
    void linkLocalMovieInfo(const LocalMovieInfo& info, const UUID& mediaItemID, const UUID& localScrapperFileInfoID);
    void linkLocalTVInfo(const LocalTVInfo& info, const UUID& mediaItemID, const UUID& localScrapperFileInfoID);
    void linkLocalTVSeasonInfo(const LocalTVSeasonInfo& info, const UUID& mediaItemID,
                               const UUID& localScrapperFileInfoID);
    void linkLocalTVEpisodeInfo(const LocalTVEpisodeInfo& info, const UUID& mediaItemID,
                                const UUID& localScrapperFileInfoID);
    // Adds the image side file to the item's local images and marks it matched.
    void linkLocalImage(const UUID& mediaItemID, const UUID& localScrapperFileInfoID);

    // Side-file deletions. Remote records lose their copies too; a file is removed only when its
    // resolved path lies inside Documents/LocalScrapper, so a user's own file is never touched.
    // Queued on the context: the records with these ids.
    void deleteLocalScrapperFileInfos(const std::vector<UUID>& ids);
    // Waited for: the copy folders are scheduled for removal first, then the records go.
    void deleteLocalScrapperFileInfosFileSourceID(const UUID& fileSourceID);
    void deleteLocalScrapperFileInfosFileSourceProviderID(const UUID& fileSourceProviderID);
    // Queued: the records linked to that NFO record, with their copies (removed off the
    // context); the NFO record stays.
    void deleteLocalScrapperFileInfosLocalMovieInfoID(const UUID& id);
    void deleteLocalScrapperFileInfosLocalTVInfoID(const UUID& id);
    void deleteLocalScrapperFileInfosLocalTVSeasonInfoID(const UUID& id);
    void deleteLocalScrapperFileInfosLocalTVEpisodeInfoID(const UUID& id);
    // Launch clean-up, queued: drops the records whose file is gone (through the id-list
    // deletion). A Local source outside Documents keeps its records while its files exist.
    void removeMissingLocalScrapperFileInfos();

    // ---- Thumbnails ------------------------------------------------------------
    // Queues the thumbnail grab of a newly saved item read from `fileAccessURL` (tokens bare,
    // without the scheme word) on getMediaThumbnailOperationQueue, and logs when that queue
    // runs empty.
    void getThumbnailOperation(const MediaItem& mediaItem, const URL& fileAccessURL,
                               const std::optional<std::string>& basicAccessToken,
                               const std::optional<std::string>& bearerAccessToken);

    // ---- Records of the others zone from other devices -----------------------------------------
    // Each applies one fetched list of a kind and pushes nothing back (Sync/LocalDBManager+Cloud*).
    // The answer says whether the list was applied: a failed lookup, save or delete is false, so
    // the zone's change token is kept and the list comes again. A save or overwrite that fails is
    // rolled back whole; a delete whose clean-up failed keeps its rows deleted.
    // A kind's notification goes to the main queue only after an applied list; privacy folders
    // post none. The synchronous writers return once saved; the asynchronous ones return at
    // once, count in SyncEngine's syncingItemCount while they run and answer once, on the
    // context's queue. Deletes answer on the context's queue, after their clean-up.
    using CloudApplyCompletion = std::function<void(bool)>;

    // New records (the merge found no row). Local providers and file sources are never stored;
    // credentials are stored exactly as the record carries them.
    bool saveCloudFileSourceProviderToLocal(const std::vector<FileSourceProvider>& providers);
    bool saveCloudFileSourceToLocal(const std::vector<FileSource>& fileSources);
    // Id, name and dates only; the playlist's entries are not used.
    bool saveCloudPlaylistToLocal(const std::vector<Playlist>& playlists);
    // Each entry joins its related playlists; one not stored is made from the entry's copy.
    void saveCloudPlaylistItemToLocal(std::vector<PlaylistMediaItem> items, CloudApplyCompletion completion);
    void saveCloudFavoriteMediaItemToLocal(std::vector<FavoriteMediaItem> items, CloudApplyCompletion completion);
    bool saveCloudMediaServerToLocal(const std::vector<MediaServer>& servers);
    // A sequence outside 16 bits is clamped.
    bool saveHomeResourceDisplayTypeToLocal(const std::vector<HomeResourceDisplayType>& rows);
    // Each folder makes its source's items in it private, with the drive's folder name where the
    // kind names items below it (asked before the store is held, waited for at most the
    // provider's request time-out).
    bool saveCloudPrivacyFolderToLocal(const std::vector<PrivacyFolder>& folders);

    // Newer records written over their rows field by field; a record whose row is missing is
    // left alone. A file source switched on or off switches its items first, in one batch.
    bool updateCloudFileSourceProviderToLocal(const std::vector<FileSourceProvider>& providers);
    bool updateCloudFileSourceToLocal(const std::vector<FileSource>& fileSources);
    bool updateCloudPlaylistToLocal(const std::vector<Playlist>& playlists);
    // The entry's playlist links follow the record; no playlist is made.
    void updateCloudPlaylistItemToLocal(std::vector<PlaylistMediaItem> items, CloudApplyCompletion completion);
    void updateCloudFavoriteMediaItemToLocal(std::vector<FavoriteMediaItem> items, CloudApplyCompletion completion);
    bool updateCloudMediaServerToLocal(const std::vector<MediaServer>& servers);
    // Rows are found by display type.
    bool updateHomeResourceDisplayTypeToLocal(const std::vector<HomeResourceDisplayType>& rows);
    bool updateCloudPrivacyFolderToLocal(const std::vector<PrivacyFolder>& folders);

    // The shared start of an asynchronous apply: raises syncingItemCount, keeps the screen awake
    // and posts "kCloudSyncStart" on the calling thread, then runs `operation` in a detached task.
    void runCloudSyncTask(std::function<void()> operation);
    // The end of one: lowers the count; the apply that brings it to 0 or below lets the screen
    // sleep and posts "kCloudSyncFinished" on the calling thread.
    static void finishCloudSyncTask();

    // Records deleted on another device, with everything that hangs on them. An empty list, or
    // ids not stored, deletes nothing and answers true.
    // Media items: scrape records, playlist entries and favourites of them are cleaned up and one
    // debounced "kMediaItemUpdated" follows a burst.
    void deleteCloudMediaItemsToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    // Providers with their file sources and what belongs to those.
    void deleteCloudFileSourceProviderToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    // File sources with their items, privacy folders, side-file records and remembered TV choices.
    void deleteCloudFileSourceToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    // Waits: the completion has run when it returns. The playlists' entries stay.
    void deleteCloudPlaylistToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    void deleteCloudPlaylistItemToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    void deleteCloudFavoriteMediaItemToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    // Servers with their cached home sections and remembered choices in both settings lists.
    void deleteCloudMediaServerToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);
    // One row per display type, each deleted and saved on its own.
    void deleteHomeResourceDisplayTypeToLocal(const std::vector<MediaDisplayType>& types,
                                              CloudApplyCompletion completion);
    // Folders with their items shown again (items under another folder of the source stay hidden).
    void deleteCloudPrivacyFolderToLocal(const std::vector<UUID>& ids, CloudApplyCompletion completion);

    // ---- Pushes of local changes to the cloud ----------------------------------------------------
    // Each copies its values and returns at once; it never waits for the cloud. Each is handed to
    // the pushes set on the store (in the app the sync engine's one serial hand-over, which
    // brings them to the cloud in the order they were made and only logs the outcome); a store
    // without them keeps its changes on the device. Values of Local sources stay here
    // (deletes of providers and file sources go whatever their kind). A media item goes with
    // its file source's switch, read when the push runs; the reading pushes keep the store open
    // until they have run.
    void addMediaItemToCloud(MediaItem mediaItem);
    void updateMediaItemToCloud(MediaItem mediaItem, bool supportCloudSyncMerge);
    void updateMediaItemsToCloudBy(std::vector<UUID> mediaItemIds);
    void updateMediaItemToCloudBy(UUID fileSourceID);
    void deleteMediaItemsToCloud(std::vector<CloudSyncMediaItem> cloudSyncMediaItems);
    void updateHomeResourceToCloud(std::vector<HomeResourceDisplayType> homeResourceDisplayTypeList);
    void addFileSourceProviderToCloud(FileSourceProvider fileSourceProvider);
    void updateFileSourceProviderToCloud(FileSourceProvider fileSourceProvider);
    void deleteFileSourceProviderToCloud(std::vector<FileSourceProvider> fileSourceProviders);
    // A Local source refreshes the engine's cached file sources before the call returns.
    void addFileSourceToCloud(FileSource fileSource);
    void updateFileSourceToCloud(FileSource fileSource);
    void deleteFileSourceToCloud(std::vector<FileSource> fileSources);
    void addMediaServerToCloud(MediaServer mediaServer);
    void updateMediaServersToCloud(std::vector<MediaServer> mediaServers);
    void deleteMediaServersToCloud(std::vector<MediaServer> mediaServers);
    void addPrivacyFolderToCloud(PrivacyFolder privacyFolder);
    void updatePrivacyFoldersToCloud(std::vector<PrivacyFolder> privacyFolders);
    void deletePrivacyFoldersToCloud(std::vector<PrivacyFolder> privacyFolders);
    void addPlaylistToCloud(Playlist playlist);
    void updatePlaylistToCloud(std::vector<Playlist> playlists);
    void deletePlaylistsToCloud(std::vector<Playlist> playlists);
    // The playlist's record first, then its new entries in their order.
    void addPlaylistMediaItemsToCloud(Playlist playlist, std::vector<PlaylistMediaItem> playlistMediaItems);
    void updatePlaylistMediaItemsToCloud(std::vector<PlaylistMediaItem> playlistMediaItems);
    void deletePlaylistMediaItemsToCloud(std::vector<PlaylistMediaItem> playlistMediaItems);
    void addFavoriteMediaItemsToCloud(std::vector<FavoriteMediaItem> favoriteMediaItems);
    void deleteFavoriteMediaItemsToCloud(std::vector<FavoriteMediaItem> favoriteMediaItems);
    // Keeps the store open while the handle lives; none once it is closing (for the pushes).
    std::shared_ptr<void> holdOpenForPush();
    // Set once at start-up, before anything can push (App/Launch; test fixtures that push).
    void setCloudPushes(std::shared_ptr<LocalDBCloudPushes> pushes);

private:
    // The visible files a tile stands for, and the TMDB ids of what they are.
    MediaItemEntities tileFileEntities(const DisplayMediaItem& tile, std::vector<int64_t>& tmdbIDs);
    struct ThumbnailTokens {
        std::optional<std::string> basic, bearer;
    };
    ThumbnailTokens thumbnailTokens(const MediaItem& item);
    // Scrapes a single file by its name, stores it and announces its tile.
    void scrapeAndSave(const VideoFileObject& video, const VideoMetaData& probe,
                       const std::optional<FileSource>& fileSource, const URL& accessURL,
                       int64_t providerCode, const std::optional<std::string>& contentHash,
                       const std::function<void(MediaItem&)>& adjust, const LocalFileCompletion& completion);
    Result<std::shared_ptr<MediaItemEntity>>
    insertMediaItemRows(const MediaItem& mediaItem, const std::optional<MediaItemTVInfo>& tvInfo);
    Result<std::vector<DisplayMediaItem>> tilesFor(const NSFetchRequest& request,
                                                   const std::string& failureText, bool groupIntoCollection,
                                                   MediaType tvDisplayType);
    Result<std::optional<MediaItemTVInfo>> firstShowOf(NSPredicate predicate, const std::string& failureText,
                                                       ShowRecord record);
    void detailOfVideo(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    void detailOfMovie(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    void detailOfCollection(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    void detailOfShow(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    static NSError logged(const NSError& error, const std::string& failureText);
    void setFileSourceEnabled(const UUID& id, bool enable);
    bool setMediaItemsEnabled(const UUID& fileSourceID, bool enable, const std::optional<Date>& updateDate);
    // The batch delete of items; then the queued clean-up of scraped records, playlist entries and
    // favourites of the deleted items, when it deleted.
    bool deleteMediaItemRows(const NSPredicate& predicate, const std::string& failureText);
    void removeEntriesOfDeletedItems(const std::vector<UUID>& removedItemIDs);
    std::vector<DisplayMediaItem> fetchDisplayMediaItems(const MediaItemEntities& rows,
                                                         bool groupIntoCollection, MediaSortType sortType,
                                                         MediaSortOrderType orderType);
    int64_t countTitles(const NSPredicate& group, const std::string& failureText);
    std::optional<DisplayMediaItem> fetchCoverItem(const NSPredicate& group, const std::string& failureText);
    // The count and cover into the group; false when it is to be left out (nothing in it).
    static bool completeGroup(DisplayMediaItemGroup& group, int64_t count,
                              const std::optional<DisplayMediaItem>& cover);
    // On the context: the first later unfinished episode of the show of this finished file.
    void updateNextTVEpisodeProgress(const UUID& afterMediaItemID);
    void handOnFileSourceChange(const FileSource& source, bool added);
    // The shared steps of the NFO links: inside a block, with the item and side-file rows found.
    void deleteLinkedLocalScrapperFileInfos(NSPredicate predicate, std::string message, std::string failure);
    void linkLocalInfo(const UUID& mediaItemID, const UUID& localScrapperFileInfoID,
                       const std::function<void(MediaItemEntity&, LocalScrapperFileInfoEntity&)>& attach);

    void reportMatch(const MediaItem& item, bool isPrivate, int64_t tmdbID, bool isTV,
                     std::optional<int64_t> season, std::optional<int64_t> episode);
    std::vector<DisplayMediaItem> playlistFileTiles(const std::vector<DisplayMediaItem>& tiles);
    std::vector<PlaylistMediaItem> playlistEntries(const std::vector<DisplayMediaItem>& tiles);
    // Work on queues the manager does not own holds it through these: false once the manager is
    // going, and its destructor waits for work begun.
    bool beginDetachedWork();
    void endDetachedWork();

    std::unique_ptr<CoreDataStack> coreDataStack_;
    std::shared_ptr<NSManagedObjectContext> managedContext_;
    std::mutex detachedWorkMutex_;
    std::condition_variable detachedWorkDone_;
    int detachedWork_ = 0;
    bool closing_ = false;
    std::shared_ptr<LocalDBCloudPushes> cloudPushes() const;
    mutable std::mutex cloudPushesMutex_;
    std::shared_ptr<LocalDBCloudPushes> cloudPushes_;
    // Shared with the thumbnail queue's count observer, which may run on the queue's thread
    // after the manager has gone (a grab ending as the app quits): it holds no manager.
    struct ThumbnailObservation {
        std::mutex mutex;
        std::optional<uint64_t> token;
    };
    const std::shared_ptr<ThumbnailObservation> thumbnailObservation_ = std::make_shared<ThumbnailObservation>();
};
