#include "Corvane_iOS/Sync/SyncEngineDelegate.h"

std::shared_ptr<RecordingSyncEngineDelegate> RecordingSyncEngineDelegate::shared() {
    static auto delegate = std::make_shared<RecordingSyncEngineDelegate>();
    return delegate;
}

void RecordingSyncEngineDelegate::record(Call call) {
    call.thread = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

namespace {
std::vector<SyncItem> valuesOf(const std::vector<CreatedRecordInfo>& records) {
    std::vector<SyncItem> values;
    for (auto& r : records) values.push_back(r.record);
    return values;
}
} // namespace

void RecordingSyncEngineDelegate::recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType type) {
    record({std::string("recordsCreated ") + cloudRecordTypeName(type) + " " + std::to_string(records.size()), {},
            valuesOf(records), {}});
}
void RecordingSyncEngineDelegate::recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType type) {
    record({std::string("recordsUpdated ") + cloudRecordTypeName(type) + " " + std::to_string(records.size()), {},
            valuesOf(records), {}});
}
void RecordingSyncEngineDelegate::recordsDeleted(const std::vector<DeletedRecordInfo>& ids, CloudRecordType type) {
    std::vector<std::string> names;
    for (auto& i : ids) names.push_back(i.recordID);
    record({std::string("recordsDeleted ") + cloudRecordTypeName(type) + " " + std::to_string(ids.size()), {}, {}, names});
}
void RecordingSyncEngineDelegate::iCloudStorageExceeded() { record({"iCloudStorageExceeded", {}, {}, {}}); }

std::vector<RecordingSyncEngineDelegate::Call> RecordingSyncEngineDelegate::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingSyncEngineDelegate::reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}
