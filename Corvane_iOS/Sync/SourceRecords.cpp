// Provider and file-source records, and the orphan rule they share with privacy folders.
// Credentials travel as the stored cipher text: nothing here decrypts or re-encrypts them.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

#include <algorithm>

LocalDBManager& RecordMerges::storeOf(const MergeContext& context) {
    return context.store ? *context.store : LocalDBManager::shared();
}

// The failed parents are checked first: if one of two parents failed to apply, the result is
// failed and nothing reaches the cleaner, even when parentsApplied is set.
LocalMergeOutcome RecordMerges::orphan(SyncItem value, const MergeContext& context,
                                       std::initializer_list<UUID> parents) {
    for (auto& parent : parents)
        if (context.failedParents.count(parent)) return failed();
    LocalMergeOutcome outcome;
    outcome.parentMissing = true;
    if (context.parentsApplied) {
        // The value is given away here, so it must stay the last use.
        SyncEngine::shared().dirtyMediaItemCleaner().appendDirtyRecord(std::move(value));
        outcome.sentToCleaner = true;
    }
    return outcome;
}

LocalMergeOutcome SyncRecordKind<FileSourceProvider>::merge(const FileSourceProvider& v,
                                                            const MergeContext& context) {
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchFileSourceProvider(v.id));
}

SyncItem FileSourceRecord::parentRecord() const {
    // Reads the provider from the engine's pull store at each call; a failed lookup and a missing
    // provider both give null.
    auto provider = SyncEngine::shared().pullStore().fetchFileSourceProvider(value_.providerId);
    if (!provider.ok() || !*provider) return nullptr;
    return std::make_shared<FileSourceProviderRecord>(**provider);
}

LocalMergeOutcome SyncRecordKind<FileSource>::merge(const FileSource& v, const MergeContext& context) {
    auto& store = RecordMerges::storeOf(context);
    auto provider = store.fetchFileSourceProvider(v.providerId);
    if (!provider.ok()) return RecordMerges::failed();
    // The provider must be stored before the source's own dates are looked at.
    if (!*provider)
        return RecordMerges::orphan(std::make_shared<FileSourceRecord>(v), context, {v.providerId});
    auto outcome = RecordMerges::byUpdateDate(v, store.fetchFileSource(v.id));
    // byUpdateDate wraps the value in a plain SyncValue; it is wrapped again as FileSourceRecord,
    // the class that defines parentRecord. An empty merged stays empty, as it means there is
    // nothing to store.
    if (outcome.merged) outcome.merged = std::make_shared<FileSourceRecord>(v);
    return outcome;
}
