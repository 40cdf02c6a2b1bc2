#include "Corvane_iOS/Sync/SyncEngineDelegate.h"

std::shared_ptr<RecordingSyncEngineDelegate> RecordingSyncEngineDelegate::shared() {
    static auto delegate = std::make_shared<RecordingSyncEngineDelegate>();
    return delegate;
}

void RecordingSyncEngineDelegate::record(std::string text) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(text), std::this_thread::get_id()});
}

void RecordingSyncEngineDelegate::recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType type) {
    record(std::string("recordsCreated ") + cloudRecordTypeName(type) + " " + std::to_string(records.size()));
}
void RecordingSyncEngineDelegate::recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType type) {
    record(std::string("recordsUpdated ") + cloudRecordTypeName(type) + " " + std::to_string(records.size()));
}
void RecordingSyncEngineDelegate::recordsDeleted(const std::vector<DeletedRecordInfo>& ids, CloudRecordType type) {
    record(std::string("recordsDeleted ") + cloudRecordTypeName(type) + " " + std::to_string(ids.size()));
}
void RecordingSyncEngineDelegate::iCloudStorageExceeded() { record("iCloudStorageExceeded"); }

std::vector<RecordingSyncEngineDelegate::Call> RecordingSyncEngineDelegate::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingSyncEngineDelegate::reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}
