#pragma once
// The downloads' start gate: a counting semaphore whose waiters are woken first in, first out,
// so that link requests to the drives go one at a time and in the order the downloads reached
// the gate. Waiters are the start threads (a wait blocks). Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class Semaphore {
public:
    // The one gate every download's start phase passes, made with one permit.
    static Semaphore& shared();
    explicit Semaphore(int count) : count_(count) {}

    // Takes a permit, blocking until one is free.
    void wait();
    // Returns `n` permits and wakes up to `n` waiters, oldest first. A negative `n` is refused.
    void signal(int n = 1);
    // Available permits; negative: that many callers wait.
    int count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    int count_;
    uint64_t nextTicket_ = 0;
    std::deque<uint64_t> waiters_;  // tickets in arrival order
    std::deque<uint64_t> released_; // tickets allowed to go on
};

// The download queue's width: the setting "maxConcurrentDownloadCount"; 3 when it is missing,
// not an integer, or below 1 (0 or less would stall every download or lift the limit).
int downloadQueueWidth();
inline constexpr const char* kMaxConcurrentDownloadCountKey = "maxConcurrentDownloadCount";
