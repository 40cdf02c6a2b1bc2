/*
 * Runs a cancellable block and announces its completion. perform runs the block, sets done_, wakes
 * waiters and hands the stored notifications to their queues; a cancelled item takes the same path
 * without running anything. One mutex guards this state but is not held while the block runs.
 */
#include "Platform/Dispatch/DispatchWorkItem.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"

#include "Platform/Dispatch/Internal/WaitTime.h"

DispatchWorkItem::DispatchWorkItem(std::function<void()> block) : block_(std::move(block)) {}

std::shared_ptr<DispatchWorkItem> DispatchWorkItem::make(std::function<void()> block) {
    return std::make_shared<DispatchWorkItem>(std::move(block));
}

void DispatchWorkItem::perform() {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        // A copy, so a cancel during the run empties block_ without destroying the function being
        // executed.
        if (!cancelled_) block = block_;
    }
    if (block) block();
    decltype(notifications_) notifications;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        notifications.swap(notifications_);
    }
    doneCondition_.notify_all();
    for (auto& [queue, notifyBlock] : notifications)
        queue->async(std::move(notifyBlock));
}

void DispatchWorkItem::cancel() {
    // Declared before the lock, so captures are destroyed after the unlock and their destructors
    // may use this item.
    std::function<void()> released;
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    released.swap(block_); // captures go now, not when the deadline comes
}

bool DispatchWorkItem::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void DispatchWorkItem::wait() {
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    doneCondition_.wait(lock, [&] { return done_; });
}

bool DispatchWorkItem::wait(double timeoutSeconds) {
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    return doneCondition_.wait_for(lock, waitDuration(timeoutSeconds), [&] { return done_; });
}

void DispatchWorkItem::notify(std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        // perform sets done_ and takes the list under this same lock, so a block is either stored
        // in time or submitted below.
        if (!done_) {
            notifications_.emplace_back(std::move(queue), std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}
