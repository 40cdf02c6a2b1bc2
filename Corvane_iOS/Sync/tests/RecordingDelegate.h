#pragma once
// A test double of the engine's delegate: it records each call ("recordsCreated MediaItem 3",
// "iCloudStorageExceeded") with the values it was handed, in order, and the thread it came on.
// With a target it hands each call on and answers with the target's answer; without one it
// answers `answer` (true unless a test says otherwise).

#include "Corvane_iOS/Sync/SyncEngineDelegate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingDelegate : public SyncEngineDelegate {
public:
    struct Call {
        std::string text;
        std::thread::id thread;
        std::vector<SyncItem> values;     // created and updated
        std::vector<std::string> deleted; // record names
    };
    RecordingDelegate() = default;
    explicit RecordingDelegate(std::shared_ptr<SyncEngineDelegate> target) : target_(std::move(target)) {}

    static std::shared_ptr<RecordingDelegate> shared() {
        static auto delegate = std::make_shared<RecordingDelegate>();
        return delegate;
    }
    std::atomic<bool> answer{true};

    bool recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType type) override {
        record({std::string("recordsCreated ") + cloudRecordTypeName(type) + " " +
                    std::to_string(records.size()),
                {},
                valuesOf(records),
                {}});
        return target_ ? target_->recordsCreated(records, type) : answer.load();
    }
    bool recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType type) override {
        record({std::string("recordsUpdated ") + cloudRecordTypeName(type) + " " +
                    std::to_string(records.size()),
                {},
                valuesOf(records),
                {}});
        return target_ ? target_->recordsUpdated(records, type) : answer.load();
    }
    bool recordsDeleted(const std::vector<DeletedRecordInfo>& ids, CloudRecordType type) override {
        std::vector<std::string> names;
        for (auto& i : ids)
            names.push_back(i.recordID);
        record({std::string("recordsDeleted ") + cloudRecordTypeName(type) + " " + std::to_string(ids.size()),
                {},
                {},
                names});
        return target_ ? target_->recordsDeleted(ids, type) : answer.load();
    }
    void iCloudStorageExceeded() override {
        record({"iCloudStorageExceeded", {}, {}, {}});
        if (target_) target_->iCloudStorageExceeded();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        answer = true;
    }

private:
    static std::vector<SyncItem> valuesOf(const std::vector<CreatedRecordInfo>& records) {
        std::vector<SyncItem> values;
        for (auto& r : records)
            values.push_back(r.record);
        return values;
    }
    void record(Call call) {
        call.thread = std::this_thread::get_id();
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::shared_ptr<SyncEngineDelegate> target_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};
