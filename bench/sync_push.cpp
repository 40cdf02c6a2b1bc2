// Pushing local changes: 1,000 progress changes made through the library store's write path,
// one item each, on a library of 1,000 items of a network share, against an empty cloud store
// (file back end).
//  - sync_push_1000: from the first write until every change is in the cloud store, against
//    the same 1,000 records saved directly through the cloud layer's modify operation in
//    batches of 200, in the same run.
//  - store_write_sync_on_off: the write paths' own time for those 1,000 changes with sync on,
//    against the same writes with sync switched off, in the same run. The store never waits
//    for the cloud, so the aim is 1.
// The cloud's content is checked after each run (untimed): every item carries its last progress.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchSummary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 1000, kBatch = 200, kRuns = 3;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setSync(bool on) {
    NSUbiquitousKeyValueStore::defaultStore()->set(on, "isCloudSyncEnabled");
}

std::unique_ptr<LocalDBManager> makeLibrary(const std::string& path, std::vector<UUID>& ids) {
    auto store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", path));
    SyncCloudPushes::installOn(*store);
    FileSourceProvider nas(UUID(), "NAS", FileSourceProviderType::SMB);
    nas.server = "nas.local";
    store->batchInsertFileSourceProviders({nas});
    FileSource share;
    share.name = "Films";
    share.path = "/share/films";
    share.providerId = nas.id;
    share.providerType = FileSourceProviderType::SMB;
    store->batchInsertFileSources({share});
    setSync(false); // the seeding's own pushes end at the switch
    for (int i = 0; i < kItems; ++i) {
        MediaItem item;
        item.fileSourceID = share.id;
        item.fileSourceProviderID = nas.id;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.fileName = "clip" + std::to_string(i) + ".mkv";
        item.path = share.path + "/" + *item.fileName;
        item.realPath = item.path;
        item.type = MediaType::Video;
        item.createDate = item.updateDate = Date(1000 + i);
        store->saveNewMediaItem(item, std::nullopt, std::nullopt, false);
        ids.push_back(item.id);
    }
    CloudPushChannel::shared().waitUntilIdle();
    return store;
}

// A fresh, empty cloud store with the engine's zones.
void freshCloud(const std::string& folder) {
    useCloudFolder(folder);
    auto& engine = SyncEngine::shared();
    engine.resetForTesting();
    forgetZoneDefaults();
    setSync(true);
    engine.createZone();
}

std::map<std::string, CKRecord> mediaZone() { return fetchZone(RecordZone::mediaItem).records; }

// The 1,000 writes, one item each; the progress tells the run and the item apart.
double writeAll(LocalDBManager& store, const std::vector<UUID>& ids, int run) {
    double start = seconds();
    for (int i = 0; i < kItems; ++i)
        store.updateMediaItemsProgress({ids[i]}, (run * kItems + i + 1) * 1e-6);
    return seconds() - start;
}

int checkCloud(const std::vector<UUID>& ids, int run) {
    auto zone = mediaZone();
    int wrong = 0;
    for (int i = 0; i < kItems; ++i) {
        auto found = zone.find(ids[i].uuidString());
        double expected = (run * kItems + i + 1) * 1e-6;
        if (found == zone.end() || !found->second.doubleValue("progress") ||
            std::abs(*found->second.doubleValue("progress") - expected) > 1e-12)
            ++wrong;
    }
    return wrong;
}

double peerSave(LocalDBManager& store, const std::vector<UUID>& ids) {
    auto items = store.fetchCloudSyncMediaItemsIDs(ids);
    std::vector<CKRecord> records;
    if (items)
        for (const auto& item : *items)
            records.push_back(CloudSyncMediaItemRecord(item).toCKRecord());
    double start = seconds();
    for (size_t at = 0; at < records.size(); at += kBatch) {
        std::vector<CKRecord> batch(records.begin() + at,
                                    records.begin() + std::min(records.size(), at + kBatch));
        auto error =
            awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
                auto op = std::make_shared<CKModifyRecordsOperation>(batch, std::vector<CKRecordID>{});
                op->isAtomic = true;
                op->savePolicy = CKRecordSavePolicy::changedKeys;
                op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
                CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
            });
        if (error)
            std::fprintf(stderr, "sync_push: the direct save failed: %s\n",
                         error->localizedDescription().c_str());
    }
    return seconds() - start;
}

} // namespace

int main() {
    std::string folder = std::filesystem::temp_directory_path() / ("lumora-sync-push-" + UUID().uuidString());
    std::filesystem::create_directories(folder);
    setenv("LUMORA_HOME", (folder + "/home").c_str(), 1);
    UserDefaults::standard()->removeObject("cloudStoreURL");
    std::vector<UUID> ids;
    auto store = makeLibrary(folder + "/library.sqlite", ids);
    SyncEngine::shared().setPullStoreForTesting(store.get());

    std::vector<double> pushTimes, directTimes, onTimes, offTimes;
    for (int run = 0; run < kRuns; ++run) {
        freshCloud(folder + "/cloud-" + std::to_string(run));
        double start = seconds();
        double writes = writeAll(*store, ids, run);
        CloudPushChannel::shared().waitUntilIdle();
        double pushed = seconds() - start;
        int wrong = checkCloud(ids, run);

        freshCloud(folder + "/direct-" + std::to_string(run));
        double direct = peerSave(*store, ids);

        setSync(false);
        double off = writeAll(*store, ids, run);
        CloudPushChannel::shared().waitUntilIdle();

        pushTimes.push_back(pushed), directTimes.push_back(direct), onTimes.push_back(writes),
            offTimes.push_back(off);
        std::printf(
            "run %d: pushes in the cloud %.3f s (writes %.3f s, %d items wrong), direct saves %.3f s, "
            "writes with sync off %.3f s\n",
            run, pushed, writes, wrong, direct, off);
        if (wrong) std::fprintf(stderr, "sync_push: %d items do not carry their last progress\n", wrong);
    }
    bench::summaryRow("sync_push_1000", pushTimes, directTimes, "s");
    bench::summaryRow("store_write_sync_on_off", onTimes, offTimes, "s");
    SyncEngine::shared().setPullStoreForTesting(nullptr);
    store.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
