#include "Platform/Dispatch/MainLoop.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/MainState.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Internal/QueueFrames.h"
#include "Platform/Dispatch/Internal/TimerHeap.h"
#include "Platform/Dispatch/Internal/WaitTime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr double kConditionRecheck = 0.005;

struct MainState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> items;
    TimerHeap timers;
    int suspendCount = 0;
    // Bumped by everything a waiting host must look at: new work, timers, clock changes.
    uint64_t changes = 0;
    bool stopRequested = false;
    std::function<void()> wakeHandler;

    // 0 until a thread adopts the role: the initial thread (tid == pid) is main until then.
    // -1 in a forked child whose forking thread was not main.
    std::atomic<pid_t> mainThread{0};
    std::atomic<bool> pumpedOnce{false};

    MainState() {
        Clock::addChangeObserver([this] { bump(); });
    }

    // In a forked child only the forking thread exists; if it was main it stays main.
    bool forkingThreadWasMain = false;

    void bump() {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex);
            ++changes;
            handler = wakeHandler;
        }
        changed.notify_all();
        if (handler) handler();
    }
};

pid_t currentTid() {
    return gettid();
}

bool onMainThread(MainState& s) {
    pid_t main = s.mainThread.load();
    return currentTid() == (main ? main : getpid());
}

MainState& state() {
    static NoDestructor<MainState> instance;
    static bool forkHandlers = [] {
        pthread_atfork(
            [] {
                auto& s = state();
                s.mutex.lock();
                s.forkingThreadWasMain = onMainThread(s);
            },
            [] { state().mutex.unlock(); },
            [] {
                auto& s = state();
                s.mainThread = s.forkingThreadWasMain ? currentTid() : -1; // -1: the first pumper adopts
                s.pumpedOnce = false;
                s.mutex.unlock();
            });
        return true;
    }();
    (void)forkHandlers;
    return *instance;
}

// Pumping from another thread than main either establishes it as main (nothing pumped yet and
// nobody adopted the role) or is a programming error.
void requireMainThread(MainState& s) {
    if (onMainThread(s)) {
        s.pumpedOnce = true;
        return;
    }
    if (s.mainThread.load() <= 0 && !s.pumpedOnce.exchange(true)) {
        s.mainThread = currentTid();
        return;
    }
    dispatchFatal("the main loop is pumped from a thread that is not the main thread");
}

const DispatchQueue* mainQueue() {
    static const DispatchQueue* queue = DispatchQueue::main().get();
    return queue;
}

// One pass: timers due now, then the blocks queued when the pass started (and those the
// timers queued). Work that blocks submit waits for the next pass.
size_t pass(MainState& s) {
    size_t ran = 0;
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(s.mutex);
        due = s.timers.popDue(Clock::currentTime());
    }
    for (auto& fire : due) {
        QueueFrameScope frame(mainQueue(), true);
        fire();
        fire = nullptr;
        ++ran;
    }
    size_t budget;
    {
        std::lock_guard lock(s.mutex);
        budget = s.items.size();
    }
    for (; budget > 0; --budget) {
        std::function<void()> block;
        {
            std::lock_guard lock(s.mutex);
            if (s.suspendCount > 0 || s.items.empty()) break;
            block = std::move(s.items.front());
            s.items.pop_front();
        }
        QueueFrameScope frame(mainQueue(), true);
        block();
        ++ran;
    }
    return ran;
}

bool workDue(MainState& s, double now) {
    if (!s.items.empty() && s.suspendCount == 0) return true;
    auto next = s.timers.next();
    return next && *next <= now;
}

// Returns true when work is due, false on timeout or on a change that brought none (the
// caller looks again). `forRun` also ends the wait on a pending stop.
bool waitForWorkOn(MainState& s, double maxSeconds, bool forRun = false) {
    auto deadline = std::chrono::steady_clock::now() + waitDuration(maxSeconds);
    std::unique_lock lock(s.mutex);
    for (;;) {
        uint64_t seen = s.changes;
        auto clock = Clock::current();
        double now = clock->now();
        if (workDue(s, now)) return true;
        if (forRun && s.stopRequested) return false;
        auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds(0)) return false;
        auto next = s.timers.next();
        if (next && clock->advancesByItself()) {
            auto untilTimer = waitDuration(*next - now);
            if (untilTimer < remaining) remaining = untilTimer;
        }
        if (s.changed.wait_for(lock, remaining, [&] { return s.changes != seen; }))
            return workDue(s, Clock::currentTime());
    }
}

} // namespace

void mainQueuePost(std::function<void()> block) {
    auto& s = state();
    std::function<void()> handler;
    {
        std::lock_guard lock(s.mutex);
        s.items.push_back(std::move(block));
        ++s.changes;
        handler = s.wakeHandler;
    }
    s.changed.notify_all();
    if (handler) handler();
}

void mainQueueSuspend() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ++s.suspendCount;
}

void mainQueueResume() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.suspendCount == 0) dispatchFatal("resume of the main queue that is not suspended");
        --s.suspendCount;
    }
    s.bump();
}

void MainLoop::adoptCurrentThreadAsMain() {
    auto& s = state();
    s.mainThread = currentTid();
}

bool MainLoop::isMainThread() {
    return onMainThread(state());
}

bool MainLoop::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    auto& s = state();
    requireMainThread(s);
    auto deadline = std::chrono::steady_clock::now() + waitDuration(timeoutSeconds);
    for (;;) {
        if (condition && condition()) return true;
        size_t ran = pass(s);
        if (condition && condition()) return true;
        auto remaining = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (remaining <= 0) return condition && condition();
        // Conditions may be made true by other threads without posting to main, so they are
        // looked at again every few milliseconds while nothing else happens.
        if (ran == 0) waitForWorkOn(s, condition ? std::min(remaining, kConditionRecheck) : remaining);
    }
}

void MainLoop::runFor(double seconds) {
    runUntil(nullptr, seconds);
}

size_t MainLoop::drain() {
    auto& s = state();
    requireMainThread(s);
    size_t total = 0;
    // A block that always queues itself again would keep a plain loop busy forever.
    for (int passes = 0; passes < 10000; ++passes) {
        size_t ran = pass(s);
        if (ran == 0) break;
        total += ran;
    }
    return total;
}

bool MainLoop::waitForWork(double maxSeconds) {
    auto& s = state();
    requireMainThread(s);
    return waitForWorkOn(s, maxSeconds);
}

void MainLoop::run() {
    auto& s = state();
    requireMainThread(s);
    for (;;) {
        size_t ran = pass(s);
        {
            // The stop is used up here, so that later pumps do not see it.
            std::lock_guard lock(s.mutex);
            if (std::exchange(s.stopRequested, false)) return;
        }
        if (ran == 0) waitForWorkOn(s, 3600, true);
    }
}

void MainLoop::stop() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.stopRequested = true;
    }
    s.bump();
}

void MainLoop::wakeUp() {
    state().bump();
}

void MainLoop::setWakeHandler(std::function<void()> handler) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.wakeHandler = std::move(handler);
}

std::optional<double> MainLoop::nextTimerDate() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.timers.next();
}

uint64_t MainLoop::scheduleTimer(double clockTime, std::function<void()> fire) {
    auto& s = state();
    uint64_t id;
    std::function<void()> handler;
    {
        std::lock_guard lock(s.mutex);
        id = s.timers.add(clockTime, std::move(fire));
        ++s.changes;
        handler = s.wakeHandler;
    }
    s.changed.notify_all();
    if (handler) handler();
    return id;
}

bool MainLoop::cancelTimer(uint64_t id) {
    auto& s = state();
    std::function<void()> removed;
    {
        std::lock_guard lock(s.mutex);
        removed = s.timers.take(id);
    }
    return bool(removed);
}
