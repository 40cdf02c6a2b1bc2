// A second device for the sync tests: a process of its own with the container and cloud store
// its environment names ($LUMORA_HOME, $LUMORA_CLOUD), or the server given with --server.
//   sync_device_host [--server URL] submit <media item id>   one media-item save through the engine
//   sync_device_host [--server URL] switch on|off             writes the sync switch
//   sync_device_host [--server URL] records mediaItem|others   prints each record of the zone as read
// Exits 0 when the engine (or the store) took the change.

#include "Corvane_iOS/Sync/RecordReaders.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/host/RecordText.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--server") {
        UserDefaults::standard()->set(args[1], "cloudStoreURL");
        args.erase(args.begin(), args.begin() + 2);
    } else {
        UserDefaults::standard()->removeObject("cloudStoreURL");
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: sync_device_host [--server URL] submit <id> | switch on|off | records <zone>\n");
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
        op->recordWasChangedBlock = [lines](const CKRecordID& id, const std::optional<CKRecord>& record, auto) {
            auto value = record ? readRecord(*record) : nullptr;
            lines->push_back(value ? recordText(*value) : "unreadable " + id.recordName);
        };
        auto error = awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            op->fetchRecordZoneChangesResultBlock = [resume](std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
        if (error) {
            std::fprintf(stderr, "the fetch failed: %s\n", error->localizedDescription().c_str());
            return 1;
        }
        for (auto& line : *lines) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (args[0] == "switch") {
        NSUbiquitousKeyValueStore::defaultStore()->set(args[1] == "on", "isCloudSyncEnabled");
        std::printf("switch %s\n", args[1].c_str());
        return 0;
    }
    return 2;
}
