#include "Corvane_iOS/Sync/SyncEngineDelegate.h"

std::shared_ptr<SyncEngineDelegateStandIn> SyncEngineDelegateStandIn::shared() {
    static auto delegate = std::make_shared<SyncEngineDelegateStandIn>();
    return delegate;
}

void SyncEngineDelegateStandIn::record(Call call) {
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

void SyncEngineDelegateStandIn::recordsCreated(const std::vector<CreatedRecordInfo>& records,
                                               CloudRecordType type) {
    record({std::string("recordsCreated ") + cloudRecordTypeName(type) + " " + std::to_string(records.size()), {},
            valuesOf(records), {}});
}
void SyncEngineDelegateStandIn::recordsUpdated(const std::vector<CreatedRecordInfo>& records,
                                               CloudRecordType type) {
    record({std::string("recordsUpdated ") + cloudRecordTypeName(type) + " " + std::to_string(records.size()), {},
            valuesOf(records), {}});
}
void SyncEngineDelegateStandIn::recordsDeleted(const std::vector<DeletedRecordInfo>& ids,
                                               CloudRecordType type) {
    std::vector<std::string> names;
    for (auto& i : ids) names.push_back(i.recordID);
    record({std::string("recordsDeleted ") + cloudRecordTypeName(type) + " " + std::to_string(ids.size()), {}, {}, names});
}
void SyncEngineDelegateStandIn::iCloudStorageExceeded() {
    record({"iCloudStorageExceeded", {}, {}, {}});
}

std::vector<SyncEngineDelegateStandIn::Call> SyncEngineDelegateStandIn::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void SyncEngineDelegateStandIn::reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}
