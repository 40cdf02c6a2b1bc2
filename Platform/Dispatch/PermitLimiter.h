#pragma once
// Rate limiting by permits: per kind a signed counter and a first-in first-out queue of parked
// callers. A ticker on the shared clock (a repeating timer, 1 s) refills the counters: each kind
// on every n-th tick, to its quota, replacing what was left, and hands refilled permits to the
// parked callers in order. A caller takes one permit per request; without one it is parked
// until a refill resumes it. Nothing fails or times out here: a caller that must not wait
// forever bounds its own wait (waitOnClock).
//
// One mutex guards the state; continuations run outside it, each exactly once: at once on the
// caller's thread when a permit was left, else on the ticker's queue. The ticker holds the
// limiter weakly: it ticks while someone holds the limiter.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Timer;

class PermitLimiter : public std::enable_shared_from_this<PermitLimiter> {
public:
    struct Kind {
        int64_t quota;
        int64_t everyNthTick; // 1: every tick
    };
    // Kinds are refilled in the order given. Counters start at their quotas; the ticker starts
    // at once.
    static std::shared_ptr<PermitLimiter> make(std::vector<Kind> kinds);
    ~PermitLimiter();

    // Takes a permit of `kind` and calls `resume` when it is held.
    void consume(std::size_t kind, std::function<void()> resume);

    // One tick of the ticker (its only caller); tests under a manual clock let the clock drive it.
    void tick();

    int64_t counter(std::size_t kind) const;
    std::size_t parked(std::size_t kind) const;
    // Ticks whose permits have been handed out (their callers resumed).
    int64_t ticks() const;

private:
    explicit PermitLimiter(std::vector<Kind> kinds);
    void refill(std::size_t kind, std::vector<std::function<void()>>& resumed);

    struct State {
        Kind kind;
        int64_t counter;
        std::deque<std::function<void()>> waiters;
    };
    mutable std::mutex mutex_;
    std::vector<State> states_;
    int64_t pastedSeconds_ = 0;
    int64_t finishedTicks_ = 0;
    std::shared_ptr<Timer> timer_;
};
