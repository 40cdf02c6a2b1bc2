#pragma once
// A zone's content read straight from the cloud store, whichever back end is open, for tests
// that check what reached the cloud.

#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Task.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// A zone's changes read straight from the cloud store, from `since` on (the whole zone without),
// once the deletions of orphans that pulls left to the cleaner have ended.
struct ZoneFetch {
    std::map<std::string, CKRecord> records;      // by record name
    std::map<std::string, std::string> deletions; // record name -> record type
    std::optional<CKServerChangeToken> token;     // where a later fetch goes on from
    std::optional<CKError> error;
};
inline ZoneFetch fetchZone(const std::string& name, std::optional<CKServerChangeToken> since = std::nullopt) {
    SyncEngine::shared().dirtyMediaItemCleaner().waitUntilCleaned();
    auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(CKRecordZoneID{name}, since);
    auto out = std::make_shared<ZoneFetch>();
    op->recordWasChangedBlock = [out](const CKRecordID& id, const std::optional<CKRecord>& r, auto) {
        if (r) out->records.insert_or_assign(id.recordName, *r);
    };
    op->recordWithIDWasDeletedBlock = [out](const CKRecordID& id, const std::string& type) {
        out->deletions[id.recordName] = type;
    };
    op->recordZoneFetchResultBlock = [out](auto, const std::optional<CKServerChangeToken>& token, bool, auto) {
        out->token = token;
    };
    return awaitCompletion<ZoneFetch>([&](std::function<void(ZoneFetch)> resume) {
        op->fetchRecordZoneChangesResultBlock = [out, resume](std::optional<CKError> e) {
            out->error = e;
            resume(*out);
        };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    });
}

inline ZoneFetch fetchZone(RecordZone zone, std::optional<CKServerChangeToken> since = std::nullopt) {
    return fetchZone(recordZoneName(zone), std::move(since));
}
