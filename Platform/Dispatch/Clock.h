#pragma once
// The one clock that timers, delays and animations read, in monotonic seconds.
// Tests swap in a ManualClock and advance it instead of sleeping: due main-queue work runs on
// the next MainLoop pump, and background timer threads are woken by the change notification.
// Blocking waits (semaphores, groups, MainLoop timeouts) are measured on the system clock, so a
// manual clock never hangs a waiting thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // True when time moves by itself. A clock that does not is only moved by its owner, so
    // waiters sleep until they are notified instead of for a duration.
    virtual bool advancesByItself() const { return true; }

    // The process clock (a SystemClock unless a test swapped it). Thread-safe.
    static std::shared_ptr<Clock> current();
    // Swaps the process clock; nullptr restores the system clock. Wakes every timer owner.
    static void setCurrent(std::shared_ptr<Clock> clock);
    // Clock::current()->now().
    static double currentTime();

    // Change observers are told (on the changing thread, outside any clock lock) when the
    // process clock is swapped or a manual clock moves. They must not block.
    static uint64_t addChangeObserver(std::function<void()> observer);
    static void removeChangeObserver(uint64_t token);

protected:
    static void notifyChanged();
};

// CLOCK_MONOTONIC in seconds.
class SystemClock final : public Clock {
public:
    double now() const override;
    static std::shared_ptr<SystemClock> shared();
};

// A clock that only moves when told. Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0);
    double now() const override;
    bool advancesByItself() const override { return false; }
    void advance(double seconds);
    void set(double time);

private:
    mutable std::mutex mutex_;
    double time_;
};

// Installs a ManualClock for a scope (a test) and restores the previous clock afterwards.
// Deadlines still pending then stay in manual-clock time: invalidate or cancel them first.
class ScopedManualClock {
public:
    explicit ScopedManualClock(double start = 0);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& clock() { return *clock_; }
    ManualClock* operator->() { return clock_.get(); }
    void advance(double seconds) { clock_->advance(seconds); }
    void set(double time) { clock_->set(time); }
    double now() const { return clock_->now(); }

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<Clock> previous_;
};
