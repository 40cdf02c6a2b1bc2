#pragma once
// The steps the synced kinds' merges share: the generic date rule over a store lookup, and what
// happens to a value whose parent is not stored here.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Platform/Foundation/NSError.h"

#include <initializer_list>
#include <memory>
#include <optional>

class LocalDBManager;

namespace RecordMerges {

// The store the merge reads: the context's, else the app's.
LocalDBManager& storeOf(const MergeContext& context);

inline LocalMergeOutcome failed() {
    LocalMergeOutcome outcome;
    outcome.failed = true;
    return outcome;
}

// No local value: save; a missing updateDate on either side, or a strictly later fetched one:
// update; else nothing. A failed lookup is no answer at all.
template <class V, class Local>
LocalMergeOutcome byUpdateDate(const V& fetched, const Result<std::optional<Local>>& local) {
    if (!local.ok()) return failed();
    LocalMergeOutcome outcome;
    if (!*local)
        outcome.action = LocalMergeAction::save;
    else if (!(*local)->updateDate || !fetched.updateDate || *fetched.updateDate > *(*local)->updateDate)
        outcome.action = LocalMergeAction::update;
    else
        return outcome;
    outcome.merged = std::make_shared<SyncValue<V>>(fetched);
    return outcome;
}

// A value whose parent (one of `parents`) is not stored: it waits while a parent's apply failed
// in this pass; it goes to the dirty-record cleaner only once the pass has applied the parents'
// kinds, and is only skipped before.
LocalMergeOutcome orphan(SyncItem value, const MergeContext& context, std::initializer_list<UUID> parents);

} // namespace RecordMerges
