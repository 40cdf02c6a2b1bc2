#pragma once
// Timers on Clock::current(): run-loop timers that fire on the main thread while the main loop
// is pumped, and timers that submit to a given DispatchQueue for background work.
//
// A repeating timer plans each tick from the previous planned fire date (no drift) and skips
// ticks that were missed rather than firing them in a burst. A scheduled timer is kept alive
// by its loop until invalidated; a one-shot timer invalidates itself when it fires.

#include "Platform/Dispatch/DispatchQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Timer : public std::enable_shared_from_this<Timer> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    using Block = std::function<void(const std::shared_ptr<Timer>& timer)>;

    // Fires on the main thread. Call from any thread.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);
    // Fires on `queue` (the main queue gives a run-loop timer).
    static std::shared_ptr<Timer> make(std::shared_ptr<DispatchQueue> queue, double interval, bool repeats,
                                       Block block);
    Timer(PrivateKey, std::shared_ptr<DispatchQueue> queue, double interval, bool repeats, Block block);
    ~Timer();

    void invalidate();
    bool isValid() const;
    // Fires now, outside the schedule. A one-shot timer is invalidated by it; a repeating one
    // keeps its next fire date.
    void fire();
    // Clock time of the next tick.
    double fireDate() const;
    // Moves the next tick (repeating timers continue from there).
    void setFireDate(double clockTime);
    double timeInterval() const;
    double tolerance() const;
    // Kept for callers; ticks are not coalesced.
    void setTolerance(double seconds);

private:
    void schedule();   // under mutex_
    void unschedule(); // under mutex_
    void tick(uint64_t generation);
    void run();

    mutable std::mutex mutex_;
    std::shared_ptr<DispatchQueue> queue_;
    double interval_;
    bool repeats_;
    Block block_;
    double fireDate_ = 0;
    double tolerance_ = 0;
    bool valid_ = true;
    uint64_t generation_ = 0;
    uint64_t scheduledId_ = 0;
    bool onMainLoop_ = false;
};
