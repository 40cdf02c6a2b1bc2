// Operations over the store's rules; completions on the layer's queue.

#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/Internal/CloudStore.h"

using cloudkit::CloudStore;

namespace {

// The queue is concurrent, so operations added one after another may overlap and complete in
// another order.
std::shared_ptr<DispatchQueue> operationQueue() {
    // Never destroyed: background work may still reach it while the process exits.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(
        DispatchQueue::make("CloudKit operations", DispatchQueue::Attributes::concurrent, DispatchQoS::utility));
    return *queue;
}

// Runs `complete` now, or when a test releases held completions.
void finish(const CKDatabaseOperation& op, const std::string& zone, std::function<void()> complete) {
    // A completion that is not to be held comes back from holdCompletion and runs here, on the
    // operation's own thread; otherwise nothing is returned and nothing runs yet.
    if (auto now = cloudkit::holdCompletion(op.operationName(), zone, std::move(complete))) (*now)();
}

// Leaves out the items that succeeded (an empty optional). The code is partialFailure even when
// nothing failed, so callers test whether partialErrorsByItemID is empty before they report the
// result as an error.
CKError partialOf(std::map<std::string, std::optional<CKError>>& results) {
    CKError whole(CKErrorCode::partialFailure, "some items failed");
    for (auto& [id, e] : results)
        if (e) whole.partialErrorsByItemID[id] = *e;
    return whole;
}

} // namespace

// The captured pointer keeps the operation alive until main() returns; the completions made there
// capture shared_from_this() to keep it alive for longer when they are held.
void CKDatabase::add(std::shared_ptr<CKDatabaseOperation> operation) {
    operationQueue()->async([operation] { operation->main(); });
}

std::string CKDatabase::storeDescription() const { return CloudStore::currentLocationDescription(); }

void CKFetchRecordZonesOperation::main() {
    auto store = CloudStore::current();
    std::map<std::string, CKRecordZone> found;
    std::map<std::string, std::optional<CKError>> results;
    for (auto& id : recordZoneIDs) {
        auto e = store->fetchZone(id.zoneName);
        results[id.zoneName] = e;
        if (!e) found.emplace(id.zoneName, CKRecordZone(id));
    }
    std::optional<CKError> error;
    // One failing zone is enough to build the answer, since partialOf gathers all the failures at
    // once; hence the break.
    for (auto& [name, e] : results)
        if (e) {
            // One zone asked for: its own error is the answer, as the engine checks the code.
            error = recordZoneIDs.size() == 1 ? *e : partialOf(results);
            // Matters for a single zone, whose own error has no entry for it yet: the caller finds
            // the error both as the whole answer and under the zone's name. For several zones
            // partialOf has already made this entry.
            error->partialErrorsByItemID[name] = *e;
            break;
        }
    std::string zone = recordZoneIDs.empty() ? "" : recordZoneIDs.front().zoneName;
    // The results are captured by value because the completion may run after main() has returned.
    finish(*this, zone, [self = shared_from_this(), this, found, error] {
        if (fetchRecordZonesCompletionBlock) fetchRecordZonesCompletionBlock(found, error);
    });
}

void CKModifyRecordZonesOperation::main() {
    auto store = CloudStore::current();
    std::vector<std::string> saveNames, deleteNames;
    for (auto& z : recordZonesToSave) saveNames.push_back(z.zoneID.zoneName);
    for (auto& z : recordZoneIDsToDelete) deleteNames.push_back(z.zoneName);
    auto results = store->saveZones(saveNames);
    // Deletions run after the saves and their results overwrite: a zone named in both lists is
    // judged by its deletion alone.
    for (auto& [name, e] : store->deleteZones(deleteNames)) results[name] = e;
    std::vector<CKRecordZone> saved;
    std::vector<CKRecordZoneID> deleted;
    // An empty optional means success. Looking up a name that has no result inserts an empty one,
    // so it counts as a success too.
    for (auto& z : recordZonesToSave)
        if (!results[z.zoneID.zoneName]) saved.push_back(z);
    for (auto& z : recordZoneIDsToDelete)
        if (!results[z.zoneName]) deleted.push_back(z);
    std::optional<CKError> error;
    auto whole = partialOf(results);
    if (!whole.partialErrorsByItemID.empty()) {
        // Every item failing for one reason that is not the item's (network, busy) is that error.
        error = whole;
        if (whole.partialErrorsByItemID.size() == results.size() && results.size() == 1)
            error = whole.partialErrorsByItemID.begin()->second;
    }
    std::string zone = saveNames.empty() ? (deleteNames.empty() ? "" : deleteNames.front()) : saveNames.front();
    finish(*this, zone, [self = shared_from_this(), this, saved, deleted, error] {
        if (modifyRecordZonesCompletionBlock) modifyRecordZonesCompletionBlock(saved, deleted, error);
    });
}

void CKModifySubscriptionsOperation::main() {
    auto store = CloudStore::current();
    std::vector<cloudkit::SubscriptionRow> rows;
    for (auto& s : subscriptionsToSave) rows.push_back({s.subscriptionID, s.zoneID.zoneName});
    auto results = store->saveSubscriptions(rows);
    // As with zones, the deletion's result replaces the save's for an ID that is in both lists.
    for (auto& [id, e] : store->deleteSubscriptions(subscriptionIDsToDelete)) results[id] = e;
    std::vector<CKRecordZoneSubscription> saved;
    std::vector<std::string> deleted;
    for (auto& s : subscriptionsToSave)
        if (!results[s.subscriptionID]) saved.push_back(s);
    for (auto& id : subscriptionIDsToDelete)
        if (!results[id]) deleted.push_back(id);
    std::optional<CKError> error;
    auto whole = partialOf(results);
    if (!whole.partialErrorsByItemID.empty()) {
        error = whole;
        // With one item its own error replaces the wrapper: a lone save that fails with
        // zoneNotFound answers 26, not 2 (partialFailure). With two items, one failing, the answer
        // is 2 with one entry.
        if (results.size() == 1) error = whole.partialErrorsByItemID.begin()->second;
    }
    // Subscriptions to delete are given by bare ID, so a request that only deletes has no zone to
    // name.
    std::string zone = subscriptionsToSave.empty() ? "" : subscriptionsToSave.front().zoneID.zoneName;
    finish(*this, zone, [self = shared_from_this(), this, saved, deleted, error] {
        if (modifySubscriptionsCompletionBlock) modifySubscriptionsCompletionBlock(saved, deleted, error);
    });
}

void CKModifyRecordsOperation::main() {
    auto store = CloudStore::current();
    // Points into recordsToSave, which must not change while modifyRecords runs. For a record ID
    // given twice the last record is the one found.
    std::map<CKRecordID, const CKRecord*> byID;
    if (perRecordProgressBlock)
        for (auto& r : recordsToSave)
            byID[r.recordID()] = &r;
    // Shared, so that the completion can be copied or held without copying the saved records.
    // Progress is reported through the callback passed here, not through the completion, so
    // holding the completion does not hold progress back.
    auto outcome = std::make_shared<cloudkit::ModifyOutcome>(store->modifyRecords(
        recordsToSave, recordIDsToDelete, isAtomic,
        [&](const CKRecordID& id, double p) {
            // byID is filled only when this block is set, so the test also guards the lookup,
            // which would give a null pointer for an ID not in recordsToSave.
            if (perRecordProgressBlock) perRecordProgressBlock(*byID[id], p);
        },
        static_cast<bool>(perRecordSaveBlock)));
    std::string zone = !recordsToSave.empty() ? recordsToSave.front().recordID().zoneID.zoneName
                       : !recordIDsToDelete.empty() ? recordIDsToDelete.front().zoneID.zoneName : std::string();
    // The order callers see: every save, then every deletion, then the result of the whole as the
    // last call.
    finish(*this, zone, [self = shared_from_this(), this, outcome] {
        for (auto& r : outcome->saved)
            if (perRecordSaveBlock) perRecordSaveBlock(r.id, r.record, r.error);
        for (auto& r : outcome->deleted)
            if (perRecordDeleteBlock) perRecordDeleteBlock(r.id, r.error);
        if (modifyRecordsResultBlock) modifyRecordsResultBlock(outcome->error);
    });
}

void CKFetchRecordZoneChangesOperation::main() {
    cloudkit::ChangesPageLimit limit;
    if (resultsLimit > 0) limit.changes = resultsLimit;
    // The first page is read now; the others once the one before has been handed over, so that
    // a held completion holds every page.
    auto first = std::make_shared<cloudkit::ZoneChanges>(
        CloudStore::current()->fetchChanges(zoneID, previousServerChangeToken, limit));
    finish(*this, zoneID.zoneName, [self = shared_from_this(), this, first, limit] {
        cloudkit::ZoneChanges changes = std::move(*first);
        // Starts at the caller's own token, so a failure on the first page hands that token back.
        // If pages one and two arrive and the third fails, the token is that of page two and
        // moreComing is told as false.
        std::optional<CKServerChangeToken> reached = previousServerChangeToken;
        for (;;) {
            if (changes.error) break;
            // Handed out by move: a page of thousands of records is not copied per block.
            for (auto& r : changes.records) {
                std::optional<CKRecord> record(std::move(r));
                if (recordWasChangedBlock) recordWasChangedBlock(record->recordID(), record, std::nullopt);
            }
            for (auto& [id, type] : changes.deletions)
                if (recordWithIDWasDeletedBlock) recordWithIDWasDeletedBlock(id, type);
            // Moves on only after the page's records and deletions were handed over, so a caller
            // that stores the token has already been given everything before it.
            reached = changes.token;
            if (recordZoneChangeTokensUpdatedBlock) recordZoneChangeTokensUpdatedBlock(zoneID, reached);
            if (!changes.moreComing || !fetchAllChanges) break;
            changes = CloudStore::current()->fetchChanges(zoneID, reached, limit);
        }
        // A page that failed leaves the position after the pages handed over before it.
        if (recordZoneFetchResultBlock)
            recordZoneFetchResultBlock(zoneID, reached, !changes.error && changes.moreComing, changes.error);
        if (fetchRecordZoneChangesResultBlock) fetchRecordZoneChangesResultBlock(changes.error);
    });
}

void CKQueryOperation::main() {
    // Read a page at a time; only the matches are kept. A record changed or deleted while the
    // pages are read comes again in a later page, which has the last word on it.
    struct Found {
        // A dropped match leaves an empty place instead of being erased, so the indexes in slots
        // stay right. With a, b and c at 0, 1 and 2, dropping b leaves c at 2, and b returns to 1
        // if it matches again.
        std::vector<std::optional<CKRecord>> matches;
        std::map<std::string, size_t> slots; // by record name
        std::optional<CKError> error;
        void drop(const std::string& name) {
            if (auto slot = slots.find(name); slot != slots.end()) matches[slot->second].reset();
        }
    };
    auto found = std::make_shared<Found>();
    cloudkit::ChangesPageLimit limit;
    if (resultsLimit > 0) limit.changes = resultsLimit;
    std::optional<CKServerChangeToken> reached;
    for (;;) {
        auto changes = CloudStore::current()->fetchChanges(zoneID, reached, limit);
        if (changes.error) {
            // The default zone exists for every account; one never written to simply holds nothing.
            if (!(changes.error->code == CKErrorCode::zoneNotFound && zoneID.zoneName == defaultZoneName))
                found->error = changes.error;
            // A failure on a later page also discards the matches of earlier ones: the query
            // answers with all its matches or with none.
            found->matches.clear();
            break;
        }
        for (auto& record : changes.records) {
            // Another record type, a missing field and a field that is not a string all end as a
            // null text, which counts as no match.
            const auto* field = record.recordType() == query.recordType ? record.value(query.fieldName) : nullptr;
            const auto* text = field ? std::get_if<std::string>(field) : nullptr;
            const std::string name = record.recordID().recordName;
            if (!text || *text != query.equalTo) {
                // The record may have matched on an earlier page and been changed since, so its
                // old copy must go.
                found->drop(name);
            } else if (auto slot = found->slots.find(name); slot != found->slots.end()) {
                found->matches[slot->second] = std::move(record);
            } else {
                // The size is read before the record is added, so it is the index the record is
                // about to get.
                found->slots.emplace(name, found->matches.size());
                found->matches.emplace_back(std::move(record));
            }
        }
        // Applied after the page's records, so a name that is in both lists of one page ends up
        // dropped.
        for (auto& [id, type] : changes.deletions) found->drop(id.recordName);
        if (!changes.moreComing) break;
        reached = changes.token;
    }
    // No match is handed out before the last page is read, as a later page could still replace or
    // drop it.
    finish(*this, zoneID.zoneName, [self = shared_from_this(), this, found] {
        if (!found->error && recordMatchedBlock)
            for (const auto& record : found->matches)
                if (record) recordMatchedBlock(record->recordID(), *record);
        if (queryResultBlock) queryResultBlock(found->error);
    });
}
