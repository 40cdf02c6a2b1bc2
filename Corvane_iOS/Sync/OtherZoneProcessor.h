#pragma once
// Applies one pull of the others zone to the library, through the engine's delegate, in fixed
// orders of record types: providers, file sources, media servers and privacy folders first,
// each collapsed by id and decided against the store, then every other type grouped.

#include "Corvane_iOS/Sync/SyncEngineDelegate.h"

#include <memory>
#include <mutex>
#include <vector>

class LocalDBManager;

class OtherZoneProcessor {
public:
    OtherZoneProcessor() = default;
    ~OtherZoneProcessor();
    OtherZoneProcessor(const OtherZoneProcessor&) = delete;
    OtherZoneProcessor& operator=(const OtherZoneProcessor&) = delete;

    void appendCreatedRecordInfo(CreatedRecordInfo info, CloudRecordType recordType);
    void appendDeletedRecordInfo(DeletedRecordInfo info, CloudRecordType recordType);
    void appendUpdatedRecordInfo(CreatedRecordInfo info);
    // A record of this pull could not be judged: the pass reports failure.
    void markUnapplied();

    struct Outcome {
        // False when something could not be applied (no delegate, a failed store read): the
        // zone's token must then stay where it was, so that the next pull brings it again.
        bool applied = true;
        bool fileSourcesChanged = false;
    };
    // Applies everything collected. `store` answers the store decisions (the app's when none).
    Outcome processAllRecords(const std::shared_ptr<SyncEngineDelegate>& delegate, LocalDBManager* store = nullptr);

    static const std::vector<CloudRecordType>& creationOrder();
    static const std::vector<CloudRecordType>& deletionOrder();

private:
    struct Lists {
        std::vector<CreatedRecordInfo> createdFileSourceProviderRecordInfos, createdFileSourceRecordInfos,
            createdMediaServerRecordInfos, createdPrivacyFolderRecordInfos, createdRecordInfos, updatedRecordInfos;
        std::vector<DeletedRecordInfo> deletedFileSourceProviderRecordInfos, deletedFileSourceRecordInfos,
            deletedMediaServerRecordInfos, deletedPrivacyFolderRecordInfos, deletedRecordInfos;
    };
    Lists snapshot() const;
    mutable std::mutex mutex_;
    Lists lists_;
    bool unjudged_ = false; // guarded by mutex_
};
