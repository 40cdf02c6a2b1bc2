#pragma once
// Counts outstanding work; waiters and notify blocks run when the count returns to zero.
// Thread-safe.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DispatchQueue;

class DispatchGroup {
public:
    DispatchGroup() = default;
    static std::shared_ptr<DispatchGroup> make();
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    void enter();
    // A leave without a matching enter aborts: it would hide a lost completion.
    void leave();
    void wait();
    // True when the group emptied within `timeoutSeconds` of real time.
    bool wait(double timeoutSeconds);
    // Submits `block` to `queue` when the group is empty (at once if it is now).
    void notify(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);

private:
    std::mutex mutex_;
    std::condition_variable emptied_;
    long count_ = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications_;
};
