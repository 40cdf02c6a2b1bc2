/*
 * Tracks outstanding work with a mutex-guarded count: enter raises it, leave lowers it, and the
 * leave that reaches zero wakes the waiters and submits the stored notify blocks to their queues.
 */
#include "Platform/Dispatch/DispatchGroup.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/WaitTime.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"

std::shared_ptr<DispatchGroup> DispatchGroup::make() {
    return std::make_shared<DispatchGroup>();
}

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    decltype(notifications_) notifications;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) dispatchFatal("DispatchGroup::leave without a matching enter");
        if (--count_ > 0) return;
        // Swapped out under the lock so a stored block is submitted once, and submitted below
        // after unlocking, so async does not run with the group's mutex held.
        notifications.swap(notifications_);
        emptied_.notify_all();
    }
    for (auto& [queue, block] : notifications)
        queue->async(std::move(block));
}

void DispatchGroup::wait() {
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    // The count is checked again on waking, so an enter that gets in before the waiter relocks
    // keeps it waiting.
    emptied_.wait(lock, [&] { return count_ == 0; });
}

bool DispatchGroup::wait(double timeoutSeconds) {
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    return emptied_.wait_for(lock, waitDuration(timeoutSeconds), [&] { return count_ == 0; });
}

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(std::move(queue), std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}
