/*
 * Keeps a count under one mutex: signal raises it and both waits lower it, sleeping while it is
 * zero. Sleepers re-check the count on waking, so it never drops below zero.
 */
#include "Platform/Dispatch/DispatchSemaphore.h"

#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/WaitTime.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {
    if (value < 0) dispatchFatal("DispatchSemaphore with a negative start value");
}

bool DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    bool woke = waiters_ > 0;
    if (woke) signalled_.notify_one();
    return woke;
}

void DispatchSemaphore::wait() {
    std::unique_lock lock(mutex_);
    if (value_ > 0) {
        --value_;
        return;
    }
    // Opened only on the path that may sleep; an available count returns above without it.
    WorkerPool::BlockingScope blocking;
    ++waiters_;
    signalled_.wait(lock, [&] { return value_ > 0; });
    --waiters_;
    --value_;
}

bool DispatchSemaphore::wait(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    if (value_ > 0) {
        --value_;
        return true;
    }
    WorkerPool::BlockingScope blocking;
    ++waiters_;
    bool got = signalled_.wait_for(lock, waitDuration(timeoutSeconds), [&] { return value_ > 0; });
    --waiters_;
    // A timed-out wait took nothing, so the count stays as it is.
    if (got) --value_;
    return got;
}
