/*
 * Turns an interval and a block into ticks on the main loop or, for any other queue, on the shared
 * timer service. schedule() hands out a callback; tick() checks that it is still wanted, plans the
 * next date if the timer repeats, and leads to run(), which calls the block. mutex_ guards the
 * changing state, and generation_ tells the current callback from one that was replaced.
 */
#include "Platform/Dispatch/Timer.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Internal/TimerService.h"
#include "Platform/Dispatch/MainLoop.h"

#include <cmath>

namespace {
// A repeating timer needs some interval; this keeps a zero one from spinning.
constexpr double kMinimumInterval = 0.0001;
} // namespace

Timer::Timer(PrivateKey, std::shared_ptr<DispatchQueue> queue, double interval, bool repeats, Block block)
    : queue_(std::move(queue)), interval_(interval), repeats_(repeats), block_(std::move(block)) {
    // The negated comparisons also catch NaN. An interval of -1 becomes 0.0001 when repeating and
    // 0 for a one-shot, so tick() does not divide by zero.
    if (repeats_ && !(interval_ >= kMinimumInterval)) interval_ = kMinimumInterval;
    if (!(interval_ >= 0)) interval_ = 0;
    onMainLoop_ = !queue_ || queue_->isMain();
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    return make(DispatchQueue::main(), interval, repeats, std::move(block));
}

std::shared_ptr<Timer> Timer::make(std::shared_ptr<DispatchQueue> queue, double interval, bool repeats,
                                   Block block) {
    auto timer = std::make_shared<Timer>(PrivateKey{}, std::move(queue), interval, repeats, std::move(block));
    // Held across schedule() so that a tick on another thread waits until scheduledId_ is stored;
    // otherwise the tick's reset to 0 could be overwritten by a used id.
    std::lock_guard lock(timer->mutex_);
    timer->fireDate_ = Clock::currentTime() + timer->interval_;
    timer->schedule();
    return timer;
}

void Timer::schedule() {
    uint64_t generation = ++generation_;
    // The loop holds the timer until it fires or is invalidated.
    auto fire = [self = shared_from_this(), generation] { self->tick(generation); };
    scheduledId_ = onMainLoop_ ? MainLoop::scheduleTimer(fireDate_, std::move(fire))
                               : TimerService::shared().schedule(fireDate_, std::move(fire));
}

void Timer::unschedule() {
    if (scheduledId_ == 0) return;
    if (onMainLoop_)
        MainLoop::cancelTimer(scheduledId_);
    else
        TimerService::shared().cancel(scheduledId_);
    scheduledId_ = 0;
}

void Timer::tick(uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        // A callback already on its way when the timer was rescheduled carries an older generation
        // and stops here.
        if (!valid_ || generation != generation_) return;
        scheduledId_ = 0;
        if (repeats_) {
            // Plan from the tick that was due, and skip the ticks that were missed.
            double now = Clock::currentTime();
            double next = fireDate_ + interval_;
            // Due at 10 with interval 1 and now 13.5: floor(3.5) + 1 gives 4 steps, so next is 14.
            // The check after it covers rounding that lands on now.
            if (next <= now) next = fireDate_ + (std::floor((now - fireDate_) / interval_) + 1) * interval_;
            if (next <= now) next += interval_;
            fireDate_ = next;
            // Armed before the block runs, so the block can cancel or move this next tick.
            schedule();
        }
    }
    if (onMainLoop_) {
        run();
    } else {
        queue_->async([self = shared_from_this()] { self->run(); });
    }
}

void Timer::run() {
    Block block;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        // Copied so that the block runs unlocked: it may call invalidate() or setFireDate(), which
        // take the same non-recursive mutex.
        block = block_;
    }
    if (block) block(shared_from_this());
    if (!repeats_) {
        std::lock_guard lock(mutex_);
        // Re-armed from its own block by setFireDate: it stays valid.
        if (scheduledId_ == 0) {
            valid_ = false;
            block_ = nullptr;
        }
    }
}

void Timer::invalidate() {
    auto keepAlive = shared_from_this(); // the loop's reference goes with the schedule
    // Declared before the lock, so the block's captures are destroyed after the mutex is released.
    Block released;
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    unschedule();
    released.swap(block_);
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void Timer::fire() {
    run();
    if (!repeats_) invalidate();
}

double Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

void Timer::setFireDate(double clockTime) {
    auto keepAlive = shared_from_this();
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    unschedule();
    fireDate_ = clockTime;
    schedule();
}

double Timer::timeInterval() const {
    return interval_;
}

double Timer::tolerance() const {
    std::lock_guard lock(mutex_);
    return tolerance_;
}

void Timer::setTolerance(double seconds) {
    std::lock_guard lock(mutex_);
    tolerance_ = seconds < 0 ? 0 : seconds;
}
