#pragma once
// Collapses a burst of requests into one action that runs `delay` seconds after the last one,
// on `queue`. Call debounce() on the queue's own thread (the main thread for every debouncer of
// the app); there is no lock. Releasing the debouncer does not cancel a pending action.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

#include <functional>
#include <memory>

class CXDebouncer : public std::enable_shared_from_this<CXDebouncer> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static std::shared_ptr<CXDebouncer> make(double delay, std::shared_ptr<DispatchQueue> queue);
    CXDebouncer(PrivateKey, double delay, std::shared_ptr<DispatchQueue> queue);

    // Cancels the pending action (one already running finishes) and schedules this one.
    void debounce(std::function<void()> action);
    // Cancels the pending action, if any.
    void cancel();

    double delay() const { return delay_; }
    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }
    bool isPending() const { return workItem_ != nullptr; }

private:
    double delay_;
    std::shared_ptr<DispatchWorkItem> workItem_;
    std::shared_ptr<DispatchQueue> queue_;
};
