/*
 * Hands out permits per kind from a counter and parks callers once it runs out. A repeating timer
 * drives tick, which refills the due kinds under the lock, gathers the continuations that got a
 * permit and runs them after unlocking. The lock is not recursive, so this lets a continuation
 * call consume again.
 */
#include "Platform/Dispatch/PermitLimiter.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"

std::shared_ptr<PermitLimiter> PermitLimiter::make(std::vector<Kind> kinds) {
    auto limiter = std::shared_ptr<PermitLimiter>(new PermitLimiter(std::move(kinds)));
    std::weak_ptr<PermitLimiter> weak = limiter;
    auto queue = DispatchQueue::make("com.lumora.permitLimiter", DispatchQueue::Attributes::serial);
    // The limiter owns the timer, so a strong capture here would form a cycle and keep both alive.
    limiter->timer_ = Timer::make(queue, 1.0, true, [weak](const std::shared_ptr<Timer>& timer) {
        if (auto self = weak.lock())
            self->tick();
        else
            timer->invalidate();
    });
    return limiter;
}

PermitLimiter::PermitLimiter(std::vector<Kind> kinds) {
    for (auto& kind : kinds)
        states_.push_back(State{kind, kind.quota, {}});
}

PermitLimiter::~PermitLimiter() {
    if (timer_) timer_->invalidate();
}

void PermitLimiter::consume(std::size_t kind, std::function<void()> resume) {
    {
        std::lock_guard lock(mutex_);
        auto& state = states_.at(kind);
        // The counter may go below zero: it then only says that the latest callers are parked.
        if (--state.counter < 0) {
            state.waiters.push_back(std::move(resume));
            return;
        }
    }
    resume();
}

void PermitLimiter::refill(std::size_t kind, std::vector<std::function<void()>>& resumed) {
    auto& state = states_[kind];
    // The debt of parked callers is dropped, since each one pays when resumed. With quota 3 and
    // five parked, the counter goes from -5 to 3, three are resumed and it ends at 0. Two stay
    // parked, and a new caller queues behind them.
    state.counter = state.kind.quota;
    for (int64_t i = 0; i < state.kind.quota && !state.waiters.empty(); ++i) {
        resumed.push_back(std::move(state.waiters.front()));
        state.waiters.pop_front();
        --state.counter;
    }
}

void PermitLimiter::tick() {
    std::vector<std::function<void()>> resumed;
    {
        std::lock_guard lock(mutex_);
        ++pastedSeconds_;
        for (std::size_t k = 0; k < states_.size(); ++k)
            if (pastedSeconds_ % states_[k].kind.everyNthTick == 0) refill(k, resumed);
    }
    for (auto& resume : resumed)
        resume();
    std::lock_guard lock(mutex_);
    ++finishedTicks_;
}

int64_t PermitLimiter::counter(std::size_t kind) const {
    std::lock_guard lock(mutex_);
    return states_.at(kind).counter;
}

std::size_t PermitLimiter::parked(std::size_t kind) const {
    std::lock_guard lock(mutex_);
    return states_.at(kind).waiters.size();
}

int64_t PermitLimiter::ticks() const {
    std::lock_guard lock(mutex_);
    return finishedTicks_;
}
