#pragma once
// The library store's side of sync: what a pull hands it, and the full-storage news.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CreatedRecordInfo {
    SyncItem record;
    CloudRecordType recordType;
};
struct DeletedRecordInfo {
    std::string recordID;
    CloudRecordType recordType;
};

class SyncEngineDelegate {
public:
    virtual ~SyncEngineDelegate() = default;
    virtual void recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType) = 0;
    virtual void recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType) = 0;
    virtual void recordsDeleted(const std::vector<DeletedRecordInfo>& recordIDs, CloudRecordType recordType) = 0;
    virtual void iCloudStorageExceeded() = 0;
};

// Stand-in for the library store's conformance until the sync records land: it records each
// call ("recordsCreated MediaItem 3", "iCloudStorageExceeded") with the values it was handed,
// in order, and the thread it came on.
class SyncEngineDelegateStandIn : public SyncEngineDelegate {
public:
    struct Call {
        std::string text;
        std::thread::id thread;
        std::vector<SyncItem> values;      // created and updated
        std::vector<std::string> deleted;  // record names
    };
    static std::shared_ptr<SyncEngineDelegateStandIn> shared();
    void recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType) override;
    void recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType recordType) override;
    void recordsDeleted(const std::vector<DeletedRecordInfo>& recordIDs, CloudRecordType recordType) override;
    void iCloudStorageExceeded() override;
    std::vector<Call> calls() const;
    void reset();

private:
    void record(Call call);
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};
