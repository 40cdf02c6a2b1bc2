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

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;
class FileObject;
class LocalTVSeasonInfoEntity;
class FileSourceEntity;
class MediaServerEntity;
class HomeResourceEntity;
class FileSourceProviderEntity;
class GenresInfoEntity;
class MediaItemEntity;
class MovieCollectionInfoEntity;
class MovieInfoEntity;
class PersonInfoEntity;
class TVEpisodeInfoEntity;
class TVInfoEntity;
class TVSeasonInfoEntity;
struct CloudSyncMediaItem;
struct DisplayMediaItem;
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
struct MediaItemMovieCollectionInfo;
struct MediaItemPersonInfo;
struct MediaItemTVInfo;
struct MediaItemWithPath;
struct FavoriteMediaItem;
struct PlaylistMediaItem;
struct VideoFileObject;
struct VideoMetaData;

class LocalDBManager {
public:
    static LocalDBManager& shared();
    // A service over its own stack (tests and benchmarks); the app uses shared().
    explicit LocalDBManager(std::unique_ptr<CoreDataStack> stack);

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
    Result<std::vector<Record>> fetchRecords(const NSFetchRequest& request, const std::string& failureText,
                                             const std::function<std::optional<Record>(NSManagedObject&)>& convert) {
        Result<std::vector<Record>> result{std::vector<Record>{}};
        managedContext_->performAndWait([&] {
            auto rows = managedContext_->fetch(request);
            if (!rows) {
                result = logged(rows.error(), failureText);
                return;
            }
            for (auto& row : *rows)
                if (auto record = convert(*row)) result->push_back(std::move(*record));
        });
        return result;
    }

    // The first row's record; nullopt when there is none (not a failure).
    template <class Record>
    Result<std::optional<Record>> fetchFirstRecord(NSFetchRequest request, const std::string& failureText,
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
    Result<std::shared_ptr<Entity>> fetchFirstEntity(const NSFetchRequest& request, const std::string& failureText) {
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
    // The show stored under this id; no id gives none without touching the store.
    Result<std::optional<MediaItemTVInfo>> fetchTVInfo(const std::optional<UUID>& id);

    // ---- Rows by TMDB key (first in the store's order; nullptr when none) ---------------
    Result<std::shared_ptr<MovieInfoEntity>> fetchMovieInfoEntity(int64_t tmdbID);
    Result<std::shared_ptr<TVInfoEntity>> fetchTVInfoEntity(int64_t tmdbID);
    Result<std::shared_ptr<MovieCollectionInfoEntity>> fetchMovieCollectionInfoEntity(int64_t tmdbID);
    Result<std::shared_ptr<PersonInfoEntity>> fetchPersonInfoEntity(int64_t tmdbID);
    // Every row whose key is in the list, in the store's order.
    Result<std::vector<std::shared_ptr<GenresInfoEntity>>> fetchGenresInfoEntities(const std::vector<int64_t>& tmdbIDs);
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
    // rating band includes its lower bound and excludes its upper one; the date range includes
    // both ends; genre names and certifications match exactly.
    MediaItemEntities fetchAllEnabledMediaItemEntitiesGenreName(const std::string& genreName);
    MediaItemEntities fetchAllEnabledMediaItemEntitiesCertification(const std::string& certification);
    MediaItemEntities fetchAllEnabledMediaItemEntitiesVoteAverage(double minVoteAverage, double maxVoteAverage);
    MediaItemEntities fetchAllEnabledMediaItemEntitiesReleaseDate(const Date& from, const Date& to);
    // The visible items among these ids, in the store's order.
    MediaItemEntities fetchAllEnabledMediaItemEntitiesIDs(const std::vector<UUID>& ids);

    MediaItemEntities fetchMediaItemEntitiesWithoutFileSource();
    // A person's credits, newest updateDate first.
    Result<std::vector<std::shared_ptr<CreditInfoEntity>>> fetchCreditInfoEntitiesPersonID(const UUID& personID);
    // Visible files of a kind (type compared without regard to case), newest first. With
    // "useLocalScrapperNfoFirst", a file with a side-file movie or show record counts as that.
    MediaItemEntities fetchAllMovieMediaItemEntities(bool requireFileSource);
    MediaItemEntities fetchAllTVMediaItemEntities(bool requireFileSource);
    MediaItemEntities fetchAllVideoMediaItemEntities(bool requireFileSource);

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
    Result<std::vector<MediaItem>> fetchMediaItemsSubPath(const UUID& fileSourceID, const std::string& subPath);
    // The item of a Local source's file by its path below the source's Documents folder, so that
    // a moved container still finds it. Nothing for other sources.
    Result<std::optional<MediaItem>> fetchLocalMediaItem(const FileSource& fileSource, const std::string& path);
    // Path rows of a source; realPath starts with the prefix (case-sensitive) and path ends
    // with the suffix, each when given. Rows without a realPath give nothing.
    Result<std::vector<MediaItemWithPath>> fetchMediaItemsWithPath(const UUID& fileSourceID,
                                                                   const std::optional<std::string>& realPathPrefix,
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
    Result<std::vector<CloudSyncMediaItem>> fetchCloudSyncMediaItemsPaths(const UUID& fileSourceID,
                                                                          const std::vector<std::string>& paths);
    Result<std::optional<CloudSyncMediaItem>> fetchCloudSyncMediaItem(const UUID& id);
    Result<std::optional<MediaItemForCloudSyncValidate>> fetchMediaItemForCloudSyncValidate(const UUID& id);

    // ---- Titles ------------------------------------------------------------------------
    Result<std::optional<MediaItemMovieCollectionInfo>> fetchMovieCollectionInfo(const UUID& id);
    // Episode tiles of a show's visible files, by season and episode.
    Result<std::vector<DisplayMediaItem>> fetchEpisodeDisplayMediaItems(const UUID& tvID);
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
    Result<std::vector<DisplayMediaItem>> fetchDisplayMediaItems(const std::vector<PlaylistMediaItem>& playlistItems,
                                                                  MediaSortType sortType, MediaSortOrderType orderType);
    Result<std::vector<DisplayMediaItem>> fetchDisplayMediaItems(const std::vector<FavoriteMediaItem>& favoriteItems,
                                                                  MediaSortType sortType, MediaSortOrderType orderType);
    // The episode at which watching a show goes on: the latest started one, an earlier
    // unplayed one when that was barely opened, or with none started the first unplayed one
    // after the watched ones. Nothing when there is none.
    Result<std::optional<DisplayMediaItem>> fetchResumeEpisode(const UUID& tvID);
    // Tiles of the titles a person is credited for (inside a block on the context).
    std::vector<DisplayMediaItem> fetchCreditDisplayMediaItems(const UUID& personID);
    // Episode files matched under the same search title (hidden ones included), without a
    // same-titled show of another year in the reference's season.
    Result<std::vector<MediaItem>> fetchSameTitleMediaItems(const UUID& id);
    // The show of the first matching file that has one.
    Result<std::optional<MediaItemTVInfo>> fetchTVInfoSearchTitle(const std::string& tmdbSearchTitle,
                                                                  int64_t tmdbSearchYear, int64_t seasonNumber);
    Result<std::optional<MediaItemTVInfo>> fetchTVInfoRelatedTmdbTVID(int64_t relatedTmdbTVID, int64_t seasonNumber);
    MediaItemEntities fetchMediaItemEntitiesTvTmdbID(int64_t tvTmdbID, int64_t seasonNumber, int64_t episodeNumber);
    MediaItemEntities fetchMediaItemEntitiesMovieTmdbID(int64_t movieTmdbID);
    // A side-file show's season records, by season number.
    Result<std::vector<std::shared_ptr<LocalTVSeasonInfoEntity>>> fetchLocalTVSeasonInfoEntities(const UUID& localTVID);

    // Everything a detail page shows, in one call; never fails (what is missing stays unset).
    DisplayMediaItemDetail fetchDisplayMediaItemDetail(const DisplayMediaItem& tile);

    // ---- Name search -------------------------------------------------------------------
    using SearchCompletion = std::function<void(std::vector<DisplayMediaItem>, std::vector<MediaItemPersonInfo>)>;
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
                                                             const std::optional<URL>& thumbnailURL, bool fromCloud);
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
    void saveMediaItem(const URL& accessURL, std::shared_ptr<const FileObject> fileObject, const FileSource& fileSource,
                       LocalFileCompletion completion);
    // Hands an item of a source that exists and is not Local to the sync engine as a save.
    void saveMediaItemToCloud(const MediaItem& mediaItem);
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
    Result<FileSource> addFileSource(const std::string& name, const std::string& path, const FileSourceProvider& provider,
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
    void deleteFileSources(const UUID& providerID, const std::vector<FileSource>& fileSources, bool fromCloud);
    // Inserts in one batch the records not stored yet (and each only once).
    void batchInsertFileSources(const std::vector<FileSource>& fileSources);

    // ---- Providers ---------------------------------------------------------------------
    // Server credentials and drive tokens are stored encrypted; Local providers are not pushed.

    // Every provider (or the enabled ones), newest first.
    Result<std::vector<FileSourceProvider>> fetchFileSourceProviders(bool onlyEnabled);
    // The enabled providers without the Local ones whose folder is gone.
    Result<std::vector<FileSourceProvider>> getAllAvailableFileSourcesProviders();
    Result<std::shared_ptr<FileSourceProviderEntity>> fetchFileSourceProviderEntity(const UUID& id, bool onlyEnabled);
    Result<std::optional<FileSourceProvider>> fetchFileSourceProvider(const UUID& id);
    // Stores a provider from a sign-in or server form unless the same account is stored: a
    // drive account signed in again takes the new tokens (keeping its id, createDate and
    // isEnable); any other stored provider comes back unchanged. Fails when the list cannot be
    // read, a credential cannot be encrypted or the save fails.
    Result<FileSourceProvider> addFileSourceProvider(FileSourceProviderType type, const std::string& name,
                                                     const std::optional<std::string>& path,
                                                     const std::optional<CloudFileConfig>& config);
    // Writes the record with its server in lower case and a new updateDate; false when there
    // is no row or the save failed.
    bool updateFileSourceProvider(FileSourceProvider record);
    // The provider, then its sources with what belongs to them; nothing more when the
    // provider's row could not be deleted.
    void deleteFileSourceProvider(const UUID& id);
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
    Result<MediaServer> addMediaServer(MediaServerType type, const std::string& name, const CloudFileConfig& config);
    // Inserts in one batch the legacy records not stored yet, each account once.
    void insertMediaServers(const std::vector<MediaServer>& servers);
    void removeMediaServer(const UUID& id);

    // ---- Stand-ins for the library updates and the file-source store (later issues) ------
    std::shared_ptr<MovieCollectionInfoEntity>
    fetchOrInsertMovieCollectionEntity(const MediaItemMovieCollectionInfo& collection, bool updateExisting);
    std::vector<std::shared_ptr<GenresInfoEntity>>
    fetchOrInsertGenreEntities(const std::vector<MediaItemGenresInfo>& genres, bool updateExisting);
    std::vector<std::shared_ptr<CreditInfoEntity>>
    fetchOrInsertCreditEntities(const std::vector<MediaItemCreditInfo>& credits, bool updateExisting);
    std::vector<std::shared_ptr<TVSeasonInfoEntity>>
    fetchOrInsertSeasonEntities(const std::vector<MediaItemTVSeasonInfo>& seasons, bool updateExisting);
    void attachTVInfoToVideoItems(const std::shared_ptr<TVInfoEntity>& show);
    bool isInPrivacyFolder(FileSourceProviderType providerType, const UUID& fileSourceID, const std::string& path);
    Result<std::shared_ptr<MediaItemEntity>> fetchMediaItemWithoutFileSource(const std::string& path);
    std::optional<DisplayMediaItem> updateMediaItemFileSource(const UUID& id, const UUID& fileSourceID);
    void deleteMediaItems(const UUID& fileSourceID, bool syncToCloud);
    void deleteMediaItems(const std::vector<UUID>& ids);
    // The source's items take `enable` and `updateDate` in one batch.
    void setMediaItemsEnabled(const UUID& fileSourceID, bool enable, const Date& updateDate);
    // The privacy folders and side-file records of one source or of one provider.
    void deletePrivacyFolders(const std::optional<UUID>& fileSourceID, const std::optional<UUID>& providerID);
    void deleteLocalScrapperFileInfos(const std::optional<UUID>& fileSourceID, const std::optional<UUID>& providerID);
    void removeMissingItemsFromPlaylists();
    void removeMissingFavoriteItems();

    // ---- Thumbnails ------------------------------------------------------------
    // Queues the thumbnail grab of a newly saved item read from `fileAccessURL` (tokens bare,
    // without the scheme word) on getMediaThumbnailOperationQueue, and logs when that queue
    // runs empty.
    void getThumbnailOperation(const MediaItem& mediaItem, const URL& fileAccessURL,
                               const std::optional<std::string>& basicAccessToken,
                               const std::optional<std::string>& bearerAccessToken);

private:
    struct ThumbnailTokens {
        std::optional<std::string> basic, bearer;
    };
    ThumbnailTokens thumbnailTokens(const MediaItem& item);
    // Scrapes a single file by its name, stores it and announces its tile.
    void scrapeAndSave(const VideoFileObject& video, const VideoMetaData& probe,
                       const std::optional<FileSource>& fileSource, const URL& accessURL, int64_t providerCode,
                       const std::optional<std::string>& contentHash, const std::function<void(MediaItem&)>& adjust,
                       const LocalFileCompletion& completion);
    std::shared_ptr<MediaItemEntity> insertMediaItemRows(const MediaItem& mediaItem,
                                                         const std::optional<MediaItemTVInfo>& tvInfo);
    Result<std::vector<DisplayMediaItem>> tilesFor(const NSFetchRequest& request, const std::string& failureText,
                                                   bool groupIntoCollection, MediaType tvDisplayType);
    Result<std::optional<MediaItemTVInfo>> firstShowOf(NSPredicate predicate, const std::string& failureText);
    void detailOfVideo(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    void detailOfMovie(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    void detailOfCollection(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    void detailOfShow(const DisplayMediaItem& tile, DisplayMediaItemDetail& detail);
    MediaItemEntities fetchKindEntities(NSPredicate kind, bool requireFileSource, const std::string& failureText);
    static NSError logged(const NSError& error, const std::string& failureText);
    void setFileSourceEnabled(const UUID& id, bool enable);
    void handOnFileSourceChange(const FileSource& source, const char* cloudPush);

    std::unique_ptr<CoreDataStack> coreDataStack_;
    std::shared_ptr<NSManagedObjectContext> managedContext_;
    std::mutex thumbnailObservationMutex_;
    std::optional<uint64_t> thumbnailQueueObservation_;
};
