#pragma once
// Failed modifications that may pass later (no network, a busy zone, an unavailable or
// rate-limited service), sent again one per pass, every 15 s on the shared clock, at most three
// times each. Serial: its list is touched under its own lock, never while a pass submits.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Platform/Foundation/UUID.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DispatchWorkItem;

struct RetryModifyTask {
    UUID id;
    CloudAction action = CloudAction::save;
    std::vector<SyncItem> items;
    int retryTimes = 0;
    std::optional<double> allowRetryDate; // seconds since 1970 on the shared clock
};

class RetryProcessor : public std::enable_shared_from_this<RetryProcessor> {
public:
    static constexpr double retryPeriod = 15.0;
    static constexpr int maximumRetryTimes = 3;

    ~RetryProcessor();
    void appendRetryTask(const std::vector<SyncItem>& items, CloudAction action, std::optional<double> retryAfter);
    // One pass: sends the first eligible task, when the network is there and sync is on.
    void tryExecuteRetryTask();
    void removeAllTasks();
    std::vector<RetryModifyTask> retryTasks() const;
    bool timerStarted() const;

private:
    void handleFailedRetryTask(const RetryModifyTask& task);
    void scheduleNextPass();

    mutable std::mutex mutex_;
    std::vector<RetryModifyTask> retryTasks_;
    std::shared_ptr<DispatchWorkItem> timer_;
    bool stopped_ = false;
};
