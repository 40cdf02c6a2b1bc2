// A second device for the sync tests: a process of its own with the container and cloud store
// its environment names ($LUMORA_HOME, $LUMORA_CLOUD), or the server given with --server.
//   sync_device_host [--server URL] submit <media item id>   one media-item save through the engine
//   sync_device_host [--server URL] switch on|off             writes the sync switch
//   sync_device_host [--server URL] records mediaItem|others   prints each record of the zone as read
//   sync_device_host [--server URL] pull                      syncToLocal into this device's library;
//                                            prints what it handed over
//   sync_device_host [--server URL] playlists                 prints "playlist <id>" per stored playlist
//   sync_device_host [--server URL] mediaItems                prints "mediaItem <id>" per stored item
//   sync_device_host [--server URL] library                   prints the library (LibraryText.h)
//   sync_device_host [--server URL] progress <id> <value>     plays the stored item to that point
//                                            through the store; ends once its push is in the cloud
//   sync_device_host [--server URL] launch                    this device's start: the pull, then the
//                                            launch's housekeeping of the library; ends once what
//                                            they queued is done and pushed
//   sync_device_host [--server URL] side-files <title>...      pulls as the app's start does, then waits
//                                            (60 s at most) until each title is a movie or show
//                                            with a poster here; prints "movie|show <title>
//                                            poster|no-poster" per tile; ends once the refreshes
//                                            and matches it started are done and pushed
//   sync_device_host [--server URL] pull-stopped-in others|mediaItem
//                                            starts syncToLocal and ends the process abruptly
//                                            while that zone's fetch is under way
// A pull prints one line per applied value: "created Playlist <id>", "deleted Playlist <id>".
// Exits 0 when the engine (or the store) took the change.

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/RecordReaders.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/RecordingDelegate.h"
#include "Corvane_iOS/Sync/tests/host/LibraryText.h"
#include "Corvane_iOS/Sync/tests/host/RecordText.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The library's own handlers apply the pull; the double records what they were handed.
std::shared_ptr<RecordingDelegate> applyingDelegate() {
    static auto delegate = std::make_shared<RecordingDelegate>(LocalDBManagerSyncDelegate::shared());
    return delegate;
}

void printApplied() {
    for (auto& call : applyingDelegate()->calls()) {
        auto space = call.text.find(' ');
        auto kind = call.text.substr(0, space);
        auto type = call.text.substr(space + 1, call.text.rfind(' ') - space - 1);
        const char* verb = kind == "recordsCreated"   ? "created"
                           : kind == "recordsUpdated" ? "updated"
                                                      : "deleted";
        for (auto& value : call.values)
            std::printf("%s %s %s\n", verb, type.c_str(), value->CKRecordId().recordName.c_str());
        for (auto& name : call.deleted)
            std::printf("%s %s %s\n", verb, type.c_str(), name.c_str());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--server") {
        UserDefaults::standard()->set(args[1], "cloudStoreURL");
        args.erase(args.begin(), args.begin() + 2);
    } else {
        UserDefaults::standard()->removeObject("cloudStoreURL");
    }
    // A device of its own: its store's changes go to its engine, as the app's do.
    SyncCloudPushes::installOn(LocalDBManager::shared());
    if (args.size() == 1 && args[0] == "pull") {
        auto& engine = SyncEngine::shared();
        engine.setDelegate(applyingDelegate());
        auto result = engine.syncToLocal(false, false);
        if (!result.ok()) {
            std::fprintf(stderr, "the pull did not start\n");
            return 1;
        }
        printApplied();
        return 0;
    }
    if (args.size() >= 2 && args[0] == "side-files") {
        auto& engine = SyncEngine::shared();
        engine.setDelegate(applyingDelegate());
        if (!engine.syncToLocal(true, false).ok()) return 1;
        auto& store = LocalDBManager::shared();
        auto tiles = [&] {
            std::vector<std::pair<std::string, DisplayMediaItem>> all;
            for (auto& tile : store.fetchMovieDisplayItems(0, true, MediaSortType::resourceName, MediaSortOrderType::ascending))
                all.emplace_back("movie", tile);
            for (auto& tile : store.fetchTVShowDisplayItems(0, true, MediaSortType::resourceName, MediaSortOrderType::ascending))
                all.emplace_back("show", tile);
            return all;
        };
        auto shown = [&] {
            auto all = tiles();
            return std::all_of(args.begin() + 1, args.end(), [&](const std::string& title) {
                return std::any_of(all.begin(), all.end(),
                                   [&](const auto& t) { return t.second.title == title && t.second.posterImage; });
            });
        };
        MainLoop::runUntil(shown, 60);
        for (auto& [kind, tile] : tiles())
            std::printf("%s %s %s\n", kind.c_str(), tile.title.value_or("").c_str(),
                        tile.posterImage ? "poster" : "no-poster");
        std::fflush(stdout);
        // What the pull started ends and goes up, as before a device is quit: the next device
        // to join reads this one's changes too.
        MainLoop::runUntil(
            [] {
                return MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty() &&
                       MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount() == 0;
            },
            60);
        CloudPushChannel::shared().waitUntilIdle();
        engine.tryDealMergeSubmissionTask();
        engine.waitForTerminationFlush(Clock::currentTime() + 60);
        // What the scraper still does goes with the process, as when the app is quit.
        ::_exit(0);
    }
    if (args.size() == 1 && args[0] == "launch") {
        auto& engine = SyncEngine::shared();
        // A store of its own, so that closing it waits for the clean-ups the housekeeping queued.
        auto store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>(AppConstants::coreDataModelName));
        SyncCloudPushes::installOn(*store);
        engine.setPullStoreForTesting(store.get());
        auto delegate = std::make_shared<LocalDBManagerSyncDelegate>(*store);
        engine.setDelegate(delegate);
        if (!engine.syncToLocal(false, false).ok()) return 1;
        store->clearAllDirtyMediaItems(false);
        // The pass runs on the context; what it starts elsewhere is waited for by the close.
        store->managedContext()->performAndWait([] {});
        store.reset();
        engine.setPullStoreForTesting(nullptr);
        CloudPushChannel::shared().waitUntilIdle();
        engine.tryDealMergeSubmissionTask();
        return engine.waitForTerminationFlush(Clock::currentTime() + 60) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "pull-stopped-in") {
        auto& engine = SyncEngine::shared();
        engine.setDelegate(applyingDelegate());
        bool media = args[1] == "mediaItem";
        CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation",
                                      recordZoneName(media ? RecordZone::mediaItem : RecordZone::others),
                                      ""});
        Task<void>::detached([] { SyncEngine::shared().syncToLocal(false, false); });
        auto& running = media ? engine.inFetchingMediaItemProgress : engine.inFetchingOtherZoneProgress;
        if (!MainLoop::runUntil([&] { return running.load(); }, 30)) return 1;
        printApplied();
        // As a process that is killed: nothing is written on the way out.
        ::_exit(0);
    }
    if (args.size() == 1 && args[0] == "playlists") {
        auto playlists = LocalDBManager::shared().fetchAllPlaylists(PlaylistSortType::createDate,
                                                                   PlaylistSortOrderType::ascending, 0, true);
        if (!playlists.ok()) return 1;
        for (auto& playlist : *playlists)
            std::printf("playlist %s\n", playlist.id.uuidString().c_str());
        return 0;
    }
    if (args.size() == 1 && args[0] == "mediaItems") {
        for (size_t page = 0;; ++page) {
            auto items = LocalDBManager::shared().fetchCloudSyncMediaItems(page, 500);
            if (!items.ok()) return 1;
            for (auto& item : items->items)
                std::printf("mediaItem %s\n", item.id.uuidString().c_str());
            if (items->isLastPage) break;
        }
        return 0;
    }
    if (args.size() == 1 && args[0] == "library") {
        for (auto& line : libraryText(LocalDBManager::shared()))
            std::printf("library %s\n", line.c_str());
        return 0;
    }
    if (args.size() == 3 && args[0] == "progress") {
        auto id = UUID::fromString(args[1]);
        if (!id) return 2;
        auto& engine = SyncEngine::shared();
        if (!LocalDBManager::shared().updateMediaItemsProgress({*id}, std::stod(args[2]))) return 1;
        // The push may be a merged save, which goes with the engine's next flush.
        CloudPushChannel::shared().waitUntilIdle();
        engine.tryDealMergeSubmissionTask();
        if (!engine.waitForTerminationFlush(Clock::currentTime() + 60)) return 1;
        std::printf("progress %s\n", args[1].c_str());
        return 0;
    }
    if (args.size() != 2) {
        std::fprintf(
            stderr,
            "usage: sync_device_host [--server URL] submit <id> | switch on|off | records <zone> | pull | "
            "pull-stopped-in <zone> | playlists | mediaItems\n");
        return 2;
    }
    if (args[0] == "submit") {
        auto id = UUID::fromString(args[1]);
        if (!id) return 2;
        CloudSyncMediaItem value;
        value.id = *id;
        value.updateDate = Date(100);
        auto item = std::make_shared<CloudSyncMediaItemRecord>(value);
        auto result = SyncEngine::shared().submitTask({item}, CloudAction::save, false, true, false);
        if (!result.ok() || !*result.value) {
            std::fprintf(stderr, "the submission failed\n");
            return 1;
        }
        std::printf("submitted %s\n", args[1].c_str());
        return 0;
    }
    if (args[0] == "records") {
        auto zone = args[1] == "mediaItem" ? RecordZone::mediaItem : RecordZone::others;
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(recordZoneID(zone), std::nullopt);
        auto lines = std::make_shared<std::vector<std::string>>();
        op->recordWasChangedBlock = [lines](const CKRecordID& id, const std::optional<CKRecord>& record,
                                            auto) {
            auto value = record ? readRecord(*record) : nullptr;
            lines->push_back(value ? recordText(*value) : "unreadable " + id.recordName);
        };
        auto error =
            awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
                op->fetchRecordZoneChangesResultBlock = [resume](std::optional<CKError> e) { resume(e); };
                CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
            });
        if (error) {
            std::fprintf(stderr, "the fetch failed: %s\n", error->localizedDescription().c_str());
            return 1;
        }
        for (auto& line : *lines)
            std::printf("%s\n", line.c_str());
        return 0;
    }
    if (args[0] == "switch") {
        NSUbiquitousKeyValueStore::defaultStore()->set(args[1] == "on", "isCloudSyncEnabled");
        std::printf("switch %s\n", args[1].c_str());
        return 0;
    }
    return 2;
}
