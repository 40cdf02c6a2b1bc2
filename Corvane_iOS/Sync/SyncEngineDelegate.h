#pragma once
// The library store's side of sync: what a pull hands it, and the full-storage news.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <memory>
#include <string>
#include <vector>

class CloudMediaItemWriters;
class ScrapperServerApiV2;

struct CreatedRecordInfo {
    SyncItem record;
    CloudRecordType recordType;
};
struct DeletedRecordInfo {
    std::string recordID;
    CloudRecordType recordType;
};

// Each handler returns once its batch has been applied; the answer says whether it was. A false
// keeps the zone's change token where it was, so the next pull brings the batch again.
class SyncEngineDelegate {
public:
    virtual ~SyncEngineDelegate() = default;
    virtual bool recordsCreated(const std::vector<CreatedRecordInfo>& records,
                                CloudRecordType recordType) = 0;
    virtual bool recordsUpdated(const std::vector<CreatedRecordInfo>& records,
                                CloudRecordType recordType) = 0;
    virtual bool recordsDeleted(const std::vector<DeletedRecordInfo>& recordIDs,
                                CloudRecordType recordType) = 0;
    virtual void iCloudStorageExceeded() = 0;
};

// The store's conformance: each kind's batch goes to that kind's cloud writer of the store, and
// the handler waits for it and answers with the writer's own outcome. It holds no state of its
// own beside the media-item writers, so handlers may run at once for different batches (the
// writers serialise their row work on the store's context). Any thread but the main queue and
// the store's context: a handler waits for work queued on both.
class LocalDBManagerSyncDelegate : public SyncEngineDelegate {
public:
    // Over LocalDBManager::shared(); made once and never destroyed.
    static std::shared_ptr<LocalDBManagerSyncDelegate> shared();
    // The store must outlive the delegate. The client is the shared metadata-proxy client unless
    // one is given.
    explicit LocalDBManagerSyncDelegate(LocalDBManager& store,
                                        std::shared_ptr<ScrapperServerApiV2> client = nullptr);
    ~LocalDBManagerSyncDelegate() override;

    bool recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType) override;
    bool recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType) override;
    bool recordsDeleted(const std::vector<DeletedRecordInfo>& recordIDs, CloudRecordType recordType) override;
    // Returns at once: the migration screen goes and the error alert is shown from the main queue.
    void iCloudStorageExceeded() override;

private:
    bool apply(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType, bool update);
    LocalDBManager& store_;
    std::unique_ptr<CloudMediaItemWriters> mediaItemWriters_;
};
