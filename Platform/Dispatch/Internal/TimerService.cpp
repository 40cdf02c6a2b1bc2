/*
 * Fires callbacks at clock deadlines from one thread, started with the first timer. schedule adds
 * to a heap and wakes the thread, which runs what is due, then sleeps until the next deadline or
 * change. Heap, change counter and thread flag share one mutex.
 */
#include "Platform/Dispatch/Internal/TimerService.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Internal/TimerHeap.h"
#include "Platform/Dispatch/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>

struct TimerService::State {
    std::mutex mutex;
    std::condition_variable changed;
    TimerHeap heap;
    uint64_t changes = 0;
    bool threadRunning = false;

    // Under mutex.
    void ensureThread() {
        if (threadRunning) return;
        threadRunning = Thread::detach("lumora.timers", 0, [this] { loop(); });
    }

    void bump() {
        {
            std::lock_guard lock(mutex);
            ++changes;
        }
        changed.notify_all();
    }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            // Raising the counter needs the mutex, so a timer or clock change arriving after this
            // snapshot makes wakeUp true instead of being missed.
            uint64_t seen = changes;
            auto clock = Clock::current();
            double now = clock->now();
            auto due = heap.popDue(now);
            if (!due.empty()) {
                // Unlocked so callbacks can schedule or cancel timers; clearing before relocking
                // also destroys their captures outside the mutex.
                lock.unlock();
                for (auto& fire : due)
                    fire();
                due.clear();
                lock.lock();
                continue;
            }
            auto next = heap.next();
            auto wakeUp = [&] { return changes != seen; };
            if (next && clock->advancesByItself()) {
                // With 5000 s left it sleeps at most 3600 s, finds nothing due and waits again for
                // the rest.
                double wait = std::min(*next - now, 3600.0);
                changed.wait_for(lock, std::chrono::duration<double>(wait), wakeUp);
            } else {
                // With no timer, or a clock that stands still by itself, only a change can make
                // something due.
                changed.wait(lock, wakeUp);
            }
        }
    }
};

TimerService::TimerService() {
    static NoDestructor<State> state;
    state_ = state.get();
    State* s = state_;
    Clock::addChangeObserver([s] { s->bump(); });
    // The timer thread is gone in a forked child; it starts again with the child's first timer.
    pthread_atfork([] { TimerService::shared().state_->mutex.lock(); },
                   [] { TimerService::shared().state_->mutex.unlock(); },
                   [] {
                       auto& state = *TimerService::shared().state_;
                       state.heap = TimerHeap();
                       state.threadRunning = false;
                       state.mutex.unlock();
                   });
}

TimerService& TimerService::shared() {
    static NoDestructor<TimerService> service;
    return *service;
}

uint64_t TimerService::schedule(double clockTime, std::function<void()> fire) {
    uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->heap.add(clockTime, std::move(fire));
        ++state_->changes;
        state_->ensureThread();
    }
    state_->changed.notify_all();
    return id;
}

bool TimerService::cancel(uint64_t id) {
    std::function<void()> removed;
    {
        std::lock_guard lock(state_->mutex);
        // An id already popped for firing yields an empty function, so cancel returns false and
        // the callback still runs.
        removed = state_->heap.take(id);
    }
    return bool(removed);
}
