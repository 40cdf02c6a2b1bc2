/*
 * Runs each push as a block on one serial utility queue: the block builds the submission, shows it
 * to the observers, hands it to SyncEngine and logs the outcome. Both waits rest on the same
 * order, since they queue an empty or signalling block behind the pushes already there. The
 * observer list sits in a shared object with its own mutex, as the queue, callers of observe and
 * released handles may touch it from different threads.
 */
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"

#include <algorithm>
#include <mutex>

struct CloudPushChannel::Observers {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> list;
};

CloudPushChannel& CloudPushChannel::shared() {
    // Never destroyed: a store write on another thread may still push while the process exits.
    static NoDestructor<CloudPushChannel> channel;
    return *channel;
}

CloudPushChannel::CloudPushChannel()
    : queue_(DispatchQueue::make("LocalDBManager.cloudPush", DispatchQueue::Attributes::serial,
                                 DispatchQoS::utility)),
      observers_(std::make_shared<Observers>()) {}

void CloudPushChannel::push(std::function<std::optional<CloudPushSubmission>()> build, Texts texts) {
    queue_->async([build = std::move(build), texts, observers = observers_] {
        auto submission = build();
        if (!submission) return;
        if (submission->items.empty()) {
            // Nothing of it leaves the device (the records of Local sources stay here): no
            // submission, and no success line for a push that sent nothing.
            CXLogger::info("[CloudPush] " + submission->operation + ": nothing to send to the cloud", false);
            return;
        }
        // The list is copied under the lock and called after it is released, so an observer may
        // register another or drop a handle without deadlocking. One removed after the copy can
        // still be shown this submission.
        std::vector<std::shared_ptr<Observer>> watching;
        {
            std::lock_guard lock(observers->mutex);
            watching = observers->list;
        }
        for (auto& observer : watching)
            (*observer)(*submission);
        auto result = SyncEngine::shared().submitTask(submission->items, submission->action,
                                                      submission->mergeSubmission, true, false);
        if (!result.ok())
            CXLogger::error(std::string(texts.failure) + result.error->localizedMessage(), false);
        else if (texts.success)
            CXLogger::info(std::string(texts.success) + (*result.value ? "true" : "false"), false);
    });
}

void CloudPushChannel::waitUntilIdle() {
    queue_->sync([] {});
}

bool CloudPushChannel::waitUntilIdle(double deadline) {
    // Shared with the block because after a timeout the block still runs and signals, when this
    // call has long returned.
    auto idle = std::make_shared<DispatchSemaphore>(0);
    queue_->async([idle] { idle->signal(); });
    return waitUntilClock(*idle, deadline);
}

std::shared_ptr<void> CloudPushChannel::observe(Observer observer) {
    auto entry = std::make_shared<Observer>(std::move(observer));
    {
        std::lock_guard lock(observers_->mutex);
        observers_->list.push_back(entry);
    }
    std::weak_ptr<Observers> weak = observers_;
    // A shared_ptr built from null with a deleter still runs that deleter on its last release. The
    // handle therefore works although it compares equal to null; test it by keeping it, not by its
    // value.
    return std::shared_ptr<void>(nullptr, [weak, entry](void*) {
        if (auto observers = weak.lock()) {
            std::lock_guard lock(observers->mutex);
            std::erase(observers->list, entry);
        }
    });
}
