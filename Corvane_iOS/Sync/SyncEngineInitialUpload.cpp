// The first full upload of an account: every record type in turn, in pages or single saves, with
// one overall progress of 100 units per type.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves both as the size asked of the store and as the test for the last page, so the two must
// stay the same figure.
constexpr size_t pageSize = 200;
// A type's share of the overall progress, whatever its number of records. Playlists also use it as
// the share of one playlist within their part.
constexpr int64_t unitsPerType = 100;

std::string boolText(bool v) {
    return v ? "true" : "false";
}

using ProgressHandler = std::function<void(Progress&)>;

// One upload's progress tree and its handler.
struct UploadProgress {
    // Copies of this struct share the same tree, so a report from any copy shows the whole upload.
    std::shared_ptr<Progress> overall;
    ProgressHandler handler;
    void report() const {
        if (handler) handler(*overall);
    }
};

// Sends one record type's items through the engine and moves that type's progress along. It refers
// to the engine and must not outlive it, but holds its own copy of the progress handles.
class TypeUpload {
public:
    TypeUpload(SyncEngine& engine, const UploadProgress& progress) : engine_(engine), progress_(progress) {}

    // One save; while it runs, `part` follows the save's own fraction.
    bool save(const std::vector<SyncItem>& items, const std::shared_ptr<Progress>& part) {
        // Nothing to save counts as success, so an account without media servers, for example,
        // does not spoil the overall result. `part` is not moved here; the caller completes it.
        if (items.empty()) return true;
        auto units = part->totalUnitCount();
        // Copied so that the handler owns what it uses: it holds neither this object nor the item
        // list while it is called from other queues.
        const UploadProgress progress = progress_;
        return engine_.saveRecords(
            items, CloudAction::save, true, true, [part, units, progress](Progress& saving) {
                // With 150 units, a fraction of 0.5 gives 75 and 0.999 gives 149. A fraction of 1
                // gives 150, which the test below refuses: the last unit is left to the caller,
                // which sets it once saveRecords has returned.
                auto done =
                    static_cast<int64_t>(std::floor(saving.fractionCompleted() * static_cast<double>(units)));
                // Reports may come out of order on the layer's queues: the figure only grows.
                if (done > part->completedUnitCount() && done < units) part->setCompletedUnitCount(done);
                progress.report();
            });
    }

    // Pages of 200 from `fetch`, each a child of `type` with the page's size; a page of 200 or
    // more asks for the next one.
    template <class Fetch> bool paged(int64_t total, const std::shared_ptr<Progress>& type, Fetch fetch) {
        // At least 1, because a total of 0 would make the progress indeterminate. An empty type
        // can then still be completed, as 1 of 1.
        type->setTotalUnitCount(std::max<int64_t>(total, 1));
        bool ok = true;
        for (size_t page = 0;; ++page) {
            std::vector<SyncItem> items;
            // Rows read, counted apart from items made, since a row may yield no record. If 3 of
            // 200 rows yield none, 197 items are saved, but rows is 200 and the next page is still
            // asked for; judging by the items would end the upload early.
            size_t rows = 0;
            // A failed read gives up the rest of this type, even when earlier pages were saved.
            if (!fetch(page, items, rows)) return false;
            // For 450 rows the pages are 200, 200 and 50, and the short third one ends the loop.
            // For 400 a third, empty page is needed to find the end; its child has a total of 1
            // but adds no weight to the type.
            auto child = Progress::make(std::max<int64_t>(static_cast<int64_t>(items.size()), 1));
            type->addChild(child, static_cast<int64_t>(items.size()));
            if (!items.empty()) {
                // The save stands before `&& ok` on purpose: the other way round, one failed page
                // would keep all later pages from being sent.
                ok = save(items, child) && ok;
                // Filled after a failed save too: progress tells how much has been tried, and `ok`
                // tells how it went.
                child->setCompletedUnitCount(child->totalUnitCount());
                progress_.report();
            }
            if (rows < pageSize) break;
        }
        return ok;
    }

private:
    SyncEngine& engine_;
    UploadProgress progress_;
};

template <class V> std::vector<SyncItem> recordsOf(const std::vector<V>& values) {
    std::vector<SyncItem> items;
    items.reserve(values.size());
    for (const auto& v : values)
        items.push_back(std::make_shared<SyncValue<V>>(v));
    return items;
}

// True means the read failed and has been logged. The caller then answers false for its type, and
// the upload goes on with the next one.
template <class T> bool readFailed(const Result<T>& result, const char* what) {
    if (result) return false;
    CXLogger::error(std::string("[SyncEngine] upload could not read ") + what + ": " +
                    result.error().localizedDescription());
    return true;
}

// Reads one type from the store, wraps it in records and saves it; false when a read or a save
// failed. `part` comes in with 100 units. Paged types and playlists replace that total with their
// own, which does not change the type's share of the overall progress.
bool uploadType(CloudRecordType type, SyncEngine& engine, LocalDBManager& store,
                const std::optional<std::vector<CloudSyncMediaItem>>& legacyItems,
                const std::shared_ptr<Progress>& part, const UploadProgress& progress) {
    TypeUpload upload(engine, progress);
    switch (type) {
    case CloudRecordType::MediaItem: {
        // A start at or past the end gives an empty list. With 400 legacy items, page 2 starts at
        // 400, the loop does not run, and the 0 rows end the paging.
        auto recordsFrom = [](const std::vector<CloudSyncMediaItem>& items, size_t from, size_t count) {
            std::vector<SyncItem> records;
            for (size_t i = from; i < std::min(items.size(), from + count); ++i)
                records.push_back(std::make_shared<CloudSyncMediaItemRecord>(items[i]));
            return records;
        };
        // A legacy list takes the place of the store's media items, even an empty one, which
        // uploads nothing and answers true.
        if (legacyItems) {
            return upload.paged(static_cast<int64_t>(legacyItems->size()), part,
                                [&](size_t page, std::vector<SyncItem>& items, size_t& rows) {
                                    items = recordsFrom(*legacyItems, page * pageSize, pageSize);
                                    rows = items.size();
                                    return true;
                                });
        }
        // Only sizes the progress. The paging ends at a short page, so a count that is out of date
        // by then leaves no rows behind.
        auto count = store.getAllCouldSyncMediaItemsCount();
        if (readFailed(count, "the media-item count")) return false;
        return upload.paged(*count, part, [&](size_t page, std::vector<SyncItem>& items, size_t& rows) {
            auto fetched = store.fetchCloudSyncMediaItems(page, pageSize);
            if (readFailed(fetched, "a media-item page")) return false;
            items = recordsFrom(fetched->items, 0, fetched->items.size());
            rows = fetched->fetchedRows;
            return true;
        });
    }
    case CloudRecordType::FileSourceProvider: {
        auto providers = store.fetchFileSourceProviders(false);
        if (readFailed(providers, "the providers")) return false;
        // Local providers are left out of the upload, and so are Local file sources in the next
        // case.
        std::erase_if(*providers,
                      [](const FileSourceProvider& p) { return p.type == FileSourceProviderType::Local; });
        return upload.save(recordsOf(*providers), part);
    }
    case CloudRecordType::FileSource: {
        auto sources = store.fetchFileSourcesInSavedOrder(false);
        if (readFailed(sources, "the file sources")) return false;
        std::vector<SyncItem> items;
        for (const auto& source : *sources)
            if (source.providerType != FileSourceProviderType::Local)
                items.push_back(std::make_shared<FileSourceRecord>(source));
        return upload.save(items, part);
    }
    case CloudRecordType::Playlist: {
        auto playlists =
            store.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::ascending, 0, true);
        if (readFailed(playlists, "the playlists")) return false;
        // Returns before the total below is set, which would be 0 for no playlists.
        if (playlists->empty()) return true;
        // Three playlists make 300 units, 100 for each playlist's child, however many entries it
        // has.
        part->setTotalUnitCount(unitsPerType * static_cast<int64_t>(playlists->size()));
        bool ok = true;
        for (const auto& playlist : *playlists) {
            // The playlist first, then its entries, in one save.
            std::vector<SyncItem> items{std::make_shared<PlaylistRecord>(playlist)};
            // A playlist without a loaded entry list is treated as empty, and an entry that yields
            // no record is skipped; the playlist itself is saved either way.
            for (const auto& entry : playlist.mediaItems.value_or(std::vector<PlaylistMediaItem>{}))
                if (auto record = playlistMediaItemRecord(entry)) items.push_back(record);
            auto child = Progress::make(unitsPerType);
            part->addChild(child, unitsPerType);
            ok = upload.save(items, child) && ok;
            child->setCompletedUnitCount(unitsPerType);
            progress.report();
        }
        return ok;
    }
    // Must answer true: a false here would turn the result of the whole upload false.
    case CloudRecordType::PlaylistMediaItem:
        return true; // the entries travel with their playlists
    case CloudRecordType::FavoriteMediaItem: {
        auto count = store.fetchFavoriteCount();
        if (readFailed(count, "the favourite count")) return false;
        return upload.paged(*count, part, [&](size_t page, std::vector<SyncItem>& items, size_t& rows) {
            auto fetched = store.fetchFavorites(page, pageSize);
            if (readFailed(fetched, "a favourite page")) return false;
            // Taken before the conversion below, which may drop favourites that yield no record.
            rows = fetched->size();
            for (const auto& favorite : *fetched)
                if (auto record = favoriteMediaItemRecord(favorite)) items.push_back(record);
            return true;
        });
    }
    case CloudRecordType::MediaServer: {
        auto servers = store.listAllMediaServers();
        if (readFailed(servers, "the media servers")) return false;
        return upload.save(recordsOf(*servers), part);
    }
    case CloudRecordType::HomeResource: {
        auto rows = store.fetchHomeResourceDisplayTypes(false);
        if (readFailed(rows, "the home rows")) return false;
        return upload.save(recordsOf(*rows), part);
    }
    case CloudRecordType::PrivacyFolder: {
        auto folders = store.fetchAllPrivacyFolders();
        if (readFailed(folders, "the privacy folders")) return false;
        return upload.save(recordsOf(*folders), part);
    }
    }
    return false;
}

// Drives the loop in uploadAllRecordsToCloudKit and, through its length, the overall total: 9
// types of 100 units make 900. A type missing from this list gets no turn of its own.
constexpr CloudRecordType uploadOrder[] = {
    CloudRecordType::MediaItem,   CloudRecordType::FileSourceProvider, CloudRecordType::FileSource,
    CloudRecordType::Playlist,    CloudRecordType::PlaylistMediaItem,  CloudRecordType::FavoriteMediaItem,
    CloudRecordType::MediaServer, CloudRecordType::HomeResource,       CloudRecordType::PrivacyFolder,
};

} // namespace

// The outcome has two levels: a failure means that nothing was sent, while a success holding false
// means that the upload ran but did not get everything through.
SyncOutcome<bool>
SyncEngine::uploadAllRecordsToCloudKit(const std::optional<std::vector<CloudSyncMediaItem>>& legacyItems,
                                       std::function<void(Progress&)> progressHandler,
                                       LocalDBManager* storeOrNone) {
    if (!zoneCreated(RecordZone::mediaItem) || !zoneCreated(RecordZone::others)) {
        CXLogger::error("[SyncEngine] RecordZone not ready for upload full records to cloudkit");
        return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::zoneNotCreated));
    }
    LocalDBManager& store = storeOrNone ? *storeOrNone : pullStore();
    constexpr int64_t total = unitsPerType * static_cast<int64_t>(std::size(uploadOrder));
    UploadProgress progress{Progress::make(total), std::move(progressHandler)};
    bool all = true;
    for (auto type : uploadOrder) {
        // Tested before each type, so storage that fills up during one type stops the upload ahead
        // of the next. The progress jumps to its end, so a bar that follows it does not stay
        // part-filled.
        if (hasiCloudStorageExceeded()) {
            progress.overall->setCompletedUnitCount(total);
            progress.report();
            return SyncOutcome<bool>::success(false);
        }
        auto part = Progress::make(unitsPerType);
        progress.overall->addChild(part, unitsPerType);
        bool ok = uploadType(type, *this, store, legacyItems, part, progress);
        // The total is read again because uploadType may have replaced the 100 set above. This
        // also completes types that saved nothing or failed.
        part->setCompletedUnitCount(part->totalUnitCount());
        progress.report();
        CXLogger::info(std::string("[SyncEngine] upload record type ") + cloudRecordTypeName(type) +
                       " is finished, and result is " + boolText(ok));
        // A failed type does not stop the loop; the rest are still uploaded, and the final answer
        // is false.
        all = all && ok;
    }
    return SyncOutcome<bool>::success(all);
}

SyncOutcome<bool> SyncEngine::initRecords(std::function<void(Progress&)> progressHandler,
                                          LocalDBManager* store) {
    CXLogger::info("[SyncEngine] initRecords start");
    // Set before any work, and kept set until the last exit, which may be the detached pull that
    // ends after this method has returned.
    isInitingCloudRecords = true;
    std::optional<std::vector<CloudSyncMediaItem>> legacyItems;
    if (!AppVersion::isUpgradedSinceFirstInstall()) {
        // The order matters: this call fills the legacy folder from the cloud, the migration then
        // reads that folder, and the check below looks there for the media-item file. If the file
        // is missing or cannot be read, legacyItems stays none and media items come from the
        // store.
        syncOldCloudJsonToLocal();
        migrateJsonFileToDB(store);
        if (FileManager::defaultManager().fileExists(legacyFileURL("MediaItem.json").path()))
            legacyItems = readLegacyMediaItems();
    }
    auto uploaded = uploadAllRecordsToCloudKit(legacyItems, std::move(progressHandler), store);
    // Leaves before the key-value store is touched, so an upload that never started does not
    // change hasInitNewRecords.
    if (!uploaded.ok()) {
        // The flag says an upload is under way: it must not outlive a failed one.
        isInitingCloudRecords = false;
        return uploaded;
    }
    bool result = *uploaded.value;
    CXLogger::info("[SyncEngine] initRecords finised with ret " + boolText(result));
    auto kv = NSUbiquitousKeyValueStore::defaultStore();
    // Written for both results: an upload with a failed save stores false here, yet the steps
    // below still run.
    kv->set(result, "hasInitNewRecords");
    kv->synchronize();
    // A list that was read but is empty takes the other branch, like no list at all.
    if (legacyItems && !legacyItems->empty()) {
        // Detached, so the caller gets the upload's result without waiting for the pull. A pull
        // that fails is only logged, and the flag is cleared all the same.
        Task<void>::detached(
            [this] {
                auto pulled = syncToLocal(true, true);
                if (!pulled.ok())
                    CXLogger::error("[SyncEngine] initRecords first pull failed: " +
                                    pulled.error->localizedMessage());
                isInitingCloudRecords = false;
            },
            DispatchQoS::utility);
    } else {
        // No pull is started on this path; the mark is set at once and the flag cleared before
        // returning.
        UserDefaults::standard()->set(true, "hasDoInitFetch");
        isInitingCloudRecords = false;
    }
    return uploaded;
}
