#pragma once
// A block that can be cancelled before it runs, waited for, and followed by another block.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DispatchQueue;

class DispatchWorkItem : public std::enable_shared_from_this<DispatchWorkItem> {
public:
    explicit DispatchWorkItem(std::function<void()> block);
    static std::shared_ptr<DispatchWorkItem> make(std::function<void()> block);

    // Runs the block on the calling thread unless cancelled. Either way the item counts as
    // done afterwards: waiters return and notify blocks are submitted.
    void perform();
    // Keeps the block from starting (a running block is not interrupted) and releases it.
    void cancel();
    bool isCancelled() const;

    // Blocks until the item was performed (or dequeued after a cancel). The timeout is real time.
    void wait();
    bool wait(double timeoutSeconds);
    // Submits `block` to `queue` once this item is done (at once if it already is).
    void notify(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);

private:
    mutable std::mutex mutex_;
    std::condition_variable doneCondition_;
    std::function<void()> block_;
    bool cancelled_ = false;
    bool done_ = false;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications_;
};
