#pragma once
// A counting semaphore. Thread-safe.

#include <condition_variable>
#include <mutex>

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    DispatchSemaphore(const DispatchSemaphore&) = delete;
    DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

    // Returns true when a waiting thread was woken.
    bool signal();
    void wait();
    // True when signalled within `timeoutSeconds` of real time; false on timeout.
    bool wait(double timeoutSeconds);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    long value_;
    long waiters_ = 0;
};
