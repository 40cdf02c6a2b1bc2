/*
 * Runs submitted jobs on detached threads that share one State under a single mutex. submit()
 * queues a job by urgency, then wakes an idle thread or asks for a new one; work() is the loop in
 * which a pool thread takes jobs. At full width, watch() decides on its own thread whether queued
 * jobs have stalled and one more thread is due. BlockingScope takes a waiting thread out of the
 * runnable count, so that a replacement can start.
 */
#include "Platform/Dispatch/Internal/WorkerPool.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

constexpr int kBands = 5;
constexpr size_t kHardCap = 512;
constexpr auto kStallInterval = std::chrono::milliseconds(50);
constexpr auto kIdleExit = std::chrono::seconds(10);

thread_local bool tlsIsPoolThread = false;

// Index into State::jobs, 0 being the most urgent, so every result must stay below kBands.
int band(DispatchQoS qos) {
    switch (qos) {
    case DispatchQoS::userInteractive:
        return 0;
    case DispatchQoS::userInitiated:
        return 1;
    case DispatchQoS::defaultQoS:
    case DispatchQoS::unspecified:
        return 2;
    case DispatchQoS::utility:
        return 3;
    case DispatchQoS::background:
        return 4;
    }
    return 2;
}

} // namespace

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable stallWatch;
    std::deque<std::function<void()>> jobs[kBands];
    size_t pending = 0;
    size_t total = 0;
    size_t idle = 0;
    size_t blocked = 0;
    // hardware_concurrency() may return 0 when the count is unknown; the minimum covers that too.
    size_t width = std::max<size_t>(4, std::thread::hardware_concurrency());
    uint64_t started = 0;
    bool watcherRunning = false;

    // A notified thread stays in `idle` until it gets the mutex. With one idle thread, a first job
    // gives 1 > 1, false; a second one before it wakes gives 2 > 1, so another thread is wanted.
    bool starving() const { return pending > idle; }

    // Under mutex: adds a thread when work waits and fewer than `width` threads can run.
    void spawnIfNeeded(bool force) {
        if (!starving() || total >= kHardCap) return;
        // With width 8, 8 threads and 1 blocked, 7 can run and a ninth starts at once; with none
        // blocked the watcher decides.
        if (!force && total - blocked >= width) {
            if (!watcherRunning) {
                watcherRunning = true;
                Thread::detach("lumora.pool.watch", 0, [this] { watch(); });
            }
            stallWatch.notify_one();
            return;
        }
        // Counted before the thread runs, because it cannot enter work() until the caller releases
        // the mutex. A failed start takes the count back.
        ++total;
        if (!Thread::detach("lumora.pool", 0, [this] { work(); })) --total;
    }

    void work() {
        tlsIsPoolThread = true;
        std::unique_lock lock(mutex);
        for (;;) {
            while (pending == 0) {
                ++idle;
                if (total > width) {
                    bool got = workAvailable.wait_for(lock, kIdleExit, [&] { return pending > 0; });
                    --idle;
                    if (!got) {
                        --total;
                        return;
                    }
                } else {
                    workAvailable.wait(lock, [&] { return pending > 0; });
                    --idle;
                }
            }
            std::function<void()> job;
            for (auto& queue : jobs) {
                if (!queue.empty()) {
                    job = std::move(queue.front());
                    queue.pop_front();
                    break;
                }
            }
            --pending;
            ++started;
            lock.unlock();
            job();
            // Destroys the job's captures while unlocked: a destructor that submits work would
            // otherwise lock the mutex a second time.
            job = nullptr;
            lock.lock();
        }
    }

    // Adds a thread when queued work stopped making progress while every thread is busy.
    void watch() {
        std::unique_lock lock(mutex);
        for (;;) {
            stallWatch.wait(lock, [&] { return starving(); });
            uint64_t seen = started;
            // A changed `started` means some thread took a job within the interval, so long queues
            // alone do not add threads.
            bool progressed =
                stallWatch.wait_for(lock, kStallInterval, [&] { return !starving() || started != seen; });
            if (!progressed) spawnIfNeeded(true);
        }
    }
};

WorkerPool::WorkerPool() {
    static NoDestructor<State> state;
    state_ = state.get();
    // Threads do not survive fork(): a child (a death test, say) starts with no pool threads
    // and none of the parent's jobs.
    pthread_atfork([] { WorkerPool::shared().state_->mutex.lock(); },
                   [] { WorkerPool::shared().state_->mutex.unlock(); },
                   [] {
                       auto& s = *WorkerPool::shared().state_;
                       for (auto& queue : s.jobs)
                           queue.clear();
                       // The parent's counts describe threads the child does not have; left as
                       // they were, submit() would notify threads that are gone instead of
                       // starting one.
                       s.pending = s.total = s.idle = s.blocked = 0;
                       s.watcherRunning = false;
                       tlsIsPoolThread = false;
                       s.mutex.unlock();
                   });
}

WorkerPool& WorkerPool::shared() {
    static NoDestructor<WorkerPool> pool;
    return *pool;
}

void WorkerPool::submit(std::function<void()> job, DispatchQoS qos) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    s.jobs[band(qos)].push_back(std::move(job));
    ++s.pending;
    if (s.idle > 0) s.workAvailable.notify_one();
    s.spawnIfNeeded(false);
}

// Includes threads that were started but have not reached work() yet; the watcher is not counted.
size_t WorkerPool::threadCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->total;
}

WorkerPool::BlockingScope::BlockingScope() : active_(tlsIsPoolThread) {
    if (!active_) return;
    auto& s = *WorkerPool::shared().state_;
    std::lock_guard lock(s.mutex);
    ++s.blocked;
    // Jobs may already be queued, and no later submit() is certain to come and start the
    // replacement.
    s.spawnIfNeeded(false);
}

WorkerPool::BlockingScope::~BlockingScope() {
    if (!active_) return;
    auto& s = *WorkerPool::shared().state_;
    std::lock_guard lock(s.mutex);
    --s.blocked;
}
