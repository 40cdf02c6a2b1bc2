/*
 * Runs blocks on serial, concurrent and global queues over a shared worker pool, and passes
 * main-queue work to the main loop. A serial queue has a single turn, the draining flag, which
 * moves between pool drain jobs and sync callers; the others count running blocks and start what
 * the front of the list allows. A sync caller runs its block on its own thread once granted a
 * turn, then passes the turn on. Per-thread frames record which queues a thread is inside, which
 * decides nested syncs and precondition checks. Queue state changes under the queue's mutex, and
 * blocks run with it released.
 */
#include "Platform/Dispatch/DispatchQueue.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/MainState.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Internal/QueueFrames.h"
#include "Platform/Dispatch/Internal/TimerService.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"
#include "Platform/Dispatch/MainLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

enum Kind { kMain = 0, kSerial = 1, kConcurrent = 2, kGlobal = 3 };

// A sync caller waiting for its turn; the queue hands it the turn under the queue's mutex.
struct SyncWaiter {
    std::condition_variable turn;
    bool granted = false;
};

struct Item {
    std::function<void()> block;
    bool barrier = false;
    SyncWaiter* waiter = nullptr;
};

// A serial drainer gives other queues a turn on its pool thread after this many blocks.
constexpr int kDrainBatch = 64;

} // namespace

std::vector<QueueFrame>& currentQueueFrames() {
    thread_local std::vector<QueueFrame> frames;
    return frames;
}

const QueueFrame* findQueueFrame(const DispatchQueue* queue) {
    auto& frames = currentQueueFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->queue == queue) return &*it;
    }
    return nullptr;
}

struct DispatchQueue::Impl {
    std::string label;
    int kind;
    QoS qos;

    std::mutex mutex;
    std::deque<Item> items;
    // Suspensions nest: no queued item is taken until as many resumes have followed. Blocks
    // already running are left to finish.
    int suspendCount = 0;
    // Serial: someone (a pool drain job or a sync caller) holds the queue's turn.
    bool draining = false;
    // Concurrent: blocks started and not yet done, and whether one of them is a barrier.
    size_t running = 0;
    bool barrierRunning = false;

    // False for global queues, where a barrier runs as an ordinary block, and for serial ones,
    // whose blocks already run one at a time.
    bool honoursBarriers() const { return kind == kConcurrent; }
};

namespace {

void runItem(DispatchQueue* queue, Item& item, bool exclusive) {
    QueueFrameScope frame(queue, exclusive);
    item.block();
}

// Serial queues: runs queued blocks until the queue is empty, suspended or handed to a sync.
void drainSerial(const std::shared_ptr<DispatchQueue>& self, DispatchQueue::Impl& s) {
    for (int ran = 0;; ++ran) {
        Item item;
        {
            std::unique_lock lock(s.mutex);
            if (s.suspendCount > 0 || s.items.empty()) {
                s.draining = false;
                return;
            }
            // One job runs blocks 0 to 63, and at ran == 64 the rest goes to a new pool job.
            // draining stays true in between, so an async arriving then does not submit a second
            // drainer.
            if (ran >= kDrainBatch) {
                lock.unlock();
                WorkerPool::shared().submit([self, &s] { drainSerial(self, s); }, s.qos);
                return;
            }
            item = std::move(s.items.front());
            s.items.pop_front();
            if (item.waiter) {
                // The sync caller runs its block on its own thread and passes the turn on.
                item.waiter->granted = true;
                // Notified under the mutex because the waiter lives on the sync caller's stack and
                // may be gone once the mutex is released. draining stays true and now belongs to
                // that caller.
                item.waiter->turn.notify_one();
                return;
            }
        }
        runItem(self.get(), item, true);
    }
}

} // namespace

DispatchQueue::DispatchQueue(PrivateKey, std::string label, int kind, QoS qos)
    : impl_(std::make_unique<Impl>()) {
    impl_->label = std::move(label);
    impl_->kind = kind;
    impl_->qos = qos;
}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(
        std::make_shared<DispatchQueue>(PrivateKey{}, "lumora.main", kMain, QoS::userInteractive));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoS qos) {
    auto make = [](const char* label, QoS q) {
        return std::make_shared<DispatchQueue>(PrivateKey{}, label, kGlobal, q);
    };
    static NoDestructor<std::shared_ptr<DispatchQueue>> queues[] = {
        NoDestructor<std::shared_ptr<DispatchQueue>>(make("lumora.global.background-qos", QoS::background)),
        NoDestructor<std::shared_ptr<DispatchQueue>>(make("lumora.global.utility-qos", QoS::utility)),
        NoDestructor<std::shared_ptr<DispatchQueue>>(make("lumora.global.default-qos", QoS::defaultQoS)),
        NoDestructor<std::shared_ptr<DispatchQueue>>(
            make("lumora.global.user-initiated-qos", QoS::userInitiated)),
        NoDestructor<std::shared_ptr<DispatchQueue>>(
            make("lumora.global.user-interactive-qos", QoS::userInteractive)),
    };
    // The numeric QoS value is the array index, so the order of the entries must follow the enum.
    // An unspecified QoS shares the default queue.
    int index = qos == QoS::unspecified ? int(QoS::defaultQoS) : int(qos);
    return *queues[index];
}

std::shared_ptr<DispatchQueue> DispatchQueue::make(std::string label, Attributes attributes, QoS qos) {
    int kind = attributes == Attributes::concurrent ? kConcurrent : kSerial;
    return std::make_shared<DispatchQueue>(PrivateKey{}, std::move(label), kind, qos);
}

namespace {

// Concurrent queues: under the mutex, takes every block that may start now. Sync callers
// among them are woken; the rest are returned for the pool.
std::vector<Item> takeStartable(DispatchQueue::Impl& s) {
    std::vector<Item> startable;
    // With A, B, barrier C and D queued, A and B start and running becomes 2, while C stays at the
    // front and holds back D. When both are done C starts alone, and D follows once C has ended.
    while (s.suspendCount == 0 && !s.items.empty() && !s.barrierRunning) {
        bool barrier = s.items.front().barrier && s.honoursBarriers();
        if (barrier && s.running > 0) break;
        Item item = std::move(s.items.front());
        s.items.pop_front();
        // Cleared on queues that ignore barriers, so the item's frame is not marked exclusive and
        // concurrentDone does not reset a flag this item never set.
        item.barrier = barrier;
        ++s.running;
        if (barrier) s.barrierRunning = true;
        if (item.waiter) {
            item.waiter->granted = true;
            item.waiter->turn.notify_one();
        } else {
            startable.push_back(std::move(item));
        }
        if (barrier) break;
    }
    return startable;
}

void startConcurrent(const std::shared_ptr<DispatchQueue>& self, DispatchQueue::Impl& s,
                     std::vector<Item> items);

// Ends one started block, whether it ran on the pool or in a sync caller, and starts what that
// makes possible. Each call must match one increment of running, and barrier must be the flag the
// item was started with.
void concurrentDone(const std::shared_ptr<DispatchQueue>& self, DispatchQueue::Impl& s, bool barrier) {
    std::vector<Item> next;
    {
        std::lock_guard lock(s.mutex);
        --s.running;
        if (barrier) s.barrierRunning = false;
        next = takeStartable(s);
    }
    startConcurrent(self, s, std::move(next));
}

void startConcurrent(const std::shared_ptr<DispatchQueue>& self, DispatchQueue::Impl& s,
                     std::vector<Item> items) {
    for (auto& item : items) {
        auto shared = std::make_shared<Item>(std::move(item));
        WorkerPool::shared().submit(
            [self, &s, shared] {
                runItem(self.get(), *shared, shared->barrier);
                // Dropped before the queue moves on, so this reference to the block's captures is
                // gone before a following barrier can start.
                shared->block = nullptr;
                concurrentDone(self, s, shared->barrier);
            },
            s.qos);
    }
}

} // namespace

void DispatchQueue::async(std::function<void()> block) {
    if (!block) return;
    auto& s = *impl_;
    if (s.kind == kMain) {
        mainQueuePost(std::move(block));
        return;
    }
    if (s.kind == kSerial) {
        bool start = false;
        {
            std::lock_guard lock(s.mutex);
            s.items.push_back(Item{std::move(block)});
            // Only the call that turns draining on submits a drain job. A queue already draining
            // will reach the new item, and a suspended one is restarted by resume.
            if (!s.draining && s.suspendCount == 0) start = s.draining = true;
        }
        if (start) {
            auto self = shared_from_this();
            // self keeps the queue, and with it the Impl behind s, alive until the job has run.
            WorkerPool::shared().submit([self, &s] { drainSerial(self, s); }, s.qos);
        }
        return;
    }
    std::vector<Item> startable;
    {
        std::lock_guard lock(s.mutex);
        s.items.push_back(Item{std::move(block)});
        startable = takeStartable(s);
    }
    startConcurrent(shared_from_this(), s, std::move(startable));
}

void DispatchQueue::async(std::shared_ptr<DispatchWorkItem> item) {
    if (!item) return;
    async([item] { item->perform(); });
}

void DispatchQueue::async(const std::shared_ptr<DispatchGroup>& group, std::function<void()> block) {
    // Entered before the block is queued, so a wait right after this call cannot find the group
    // empty while the block is pending.
    group->enter();
    async([group, block = std::move(block)] {
        block();
        group->leave();
    });
}

void DispatchQueue::asyncBarrier(std::function<void()> block) {
    auto& s = *impl_;
    if (!s.honoursBarriers()) {
        async(std::move(block));
        return;
    }
    if (!block) return;
    std::vector<Item> startable;
    {
        std::lock_guard lock(s.mutex);
        s.items.push_back(Item{std::move(block), true});
        startable = takeStartable(s);
    }
    startConcurrent(shared_from_this(), s, std::move(startable));
}

void DispatchQueue::sync(const std::shared_ptr<DispatchWorkItem>& item) {
    if (!item) return;
    syncBlock([&] { item->perform(); }, false);
}

void DispatchQueue::syncBlock(const std::function<void()>& block, bool barrier) {
    auto& s = *impl_;
    if (s.kind == kMain) {
        if (isMainThread()) {
            QueueFrameScope frame(this, true);
            block();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneCondition;
        bool done = false;
        mainQueuePost([&] {
            block();
            // The mutex and condition live on the caller's stack. Holding the mutex over the
            // notify keeps the caller from seeing done and returning before the call is made.
            std::lock_guard lock(doneMutex);
            done = true;
            doneCondition.notify_one();
        });
        WorkerPool::BlockingScope blocking;
        std::unique_lock lock(doneMutex);
        doneCondition.wait(lock, [&] { return done; });
        return;
    }

    if (const QueueFrame* frame = findQueueFrame(this)) {
        // Already inside this queue: waiting for our own turn can never end.
        if (s.kind == kSerial || (barrier && s.honoursBarriers() && !frame->exclusive))
            dispatchFatal("sync onto queue \"" + s.label + "\" from work running on it would deadlock");
        // A nested sync on a concurrent or global queue runs inline and leaves running alone, as
        // the outer block is already counted. It inherits the exclusive flag, so a sync inside a
        // barrier still passes as barrier work.
        QueueFrameScope inner(this, frame->exclusive);
        block();
        return;
    }

    if (s.kind == kSerial) {
        {
            std::unique_lock lock(s.mutex);
            // An idle queue gives its turn straight to this caller, without a pool thread. The
            // list must be empty too, or the caller would overtake blocks queued before it.
            if (!s.draining && s.items.empty() && s.suspendCount == 0) {
                s.draining = true;
            } else {
                SyncWaiter waiter;
                s.items.push_back(Item{nullptr, false, &waiter});
                bool start = false;
                if (!s.draining && s.suspendCount == 0) start = s.draining = true;
                if (start) {
                    auto self = shared_from_this();
                    WorkerPool::shared().submit([self, &s] { drainSerial(self, s); }, s.qos);
                }
                WorkerPool::BlockingScope blocking;
                waiter.turn.wait(lock, [&] { return waiter.granted; });
            }
        }
        // Gives up the turn when the block returns or throws. With items left and the queue not
        // suspended, draining stays true and passes to a new drain job; otherwise it is cleared,
        // and a later async, sync or resume sets it again.
        struct Release {
            DispatchQueue* queue;
            Impl& s;
            ~Release() {
                bool start = false;
                {
                    std::lock_guard lock(s.mutex);
                    if (s.suspendCount == 0 && !s.items.empty())
                        start = true;
                    else
                        s.draining = false;
                }
                if (start) {
                    auto self = queue->shared_from_this();
                    WorkerPool::shared().submit([self, &s = s] { drainSerial(self, s); }, s.qos);
                }
            }
        } release{this, s};
        // Declared after release, so it is destroyed first: the frame is popped before the turn is
        // passed on.
        QueueFrameScope frame(this, true);
        block();
        return;
    }

    bool honoured = barrier && s.honoursBarriers();
    {
        std::unique_lock lock(s.mutex);
        // A plain sync may join running blocks, while an honoured barrier needs running to be 0.
        // Queued items hold back both, so a plain sync that arrives behind a waiting barrier lines
        // up after it.
        bool free =
            s.items.empty() && s.suspendCount == 0 && !s.barrierRunning && (!honoured || s.running == 0);
        if (free) {
            ++s.running;
            if (honoured) s.barrierRunning = true;
        } else {
            SyncWaiter waiter;
            s.items.push_back(Item{nullptr, barrier, &waiter});
            auto startable = takeStartable(s);
            if (!startable.empty()) {
                lock.unlock();
                startConcurrent(shared_from_this(), s, std::move(startable));
                lock.lock();
            }
            WorkerPool::BlockingScope blocking;
            // The flag carries the turn, not the wakeup: a grant made before the wait begins is
            // still seen, and a spurious wakeup is not taken for a turn.
            waiter.turn.wait(lock, [&] { return waiter.granted; });
        }
    }
    // Gives back the running count taken above, or by takeStartable for a waiter, even when the
    // block throws.
    struct Done {
        DispatchQueue* queue;
        Impl& s;
        bool barrier;
        ~Done() { concurrentDone(queue->shared_from_this(), s, barrier); }
    } done{this, s, honoured};
    QueueFrameScope frame(this, honoured);
    block();
}

std::shared_ptr<DispatchWorkItem> DispatchQueue::asyncAfter(double seconds, std::function<void()> block) {
    auto item = DispatchWorkItem::make(std::move(block));
    asyncAfter(seconds, item);
    return item;
}

void DispatchQueue::asyncAfter(double seconds, std::shared_ptr<DispatchWorkItem> item) {
    asyncAt(Clock::currentTime() + std::max(0.0, seconds), std::move(item));
}

void DispatchQueue::asyncAt(double clockTime, std::shared_ptr<DispatchWorkItem> item) {
    if (!item) return;
    auto self = shared_from_this();
    auto fire = [self, item] {
        // A cancelled item is dropped here instead of taking a turn on the queue.
        if (item->isCancelled())
            item->perform();
        else
            self->async(item);
    };
    if (impl_->kind == kMain)
        MainLoop::scheduleTimer(clockTime, std::move(fire));
    else
        TimerService::shared().schedule(clockTime, std::move(fire));
}

void DispatchQueue::concurrentPerform(size_t iterations, const std::function<void(size_t)>& body) {
    if (iterations == 0) return;
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add gives each index to one thread. With 10 iterations, the values 0 to 9 each run
        // once, in no fixed order across threads, and a thread stops at its first value of 10 or
        // more.
        for (size_t i; (i = next.fetch_add(1)) < iterations;)
            body(i);
    };
    // The caller works too, so 3 iterations on 8 hardware threads use 2 helpers and 100 use 7. The
    // inner max covers hardware_concurrency() returning 0 when the count is unknown.
    size_t helpers = std::min(iterations, size_t(std::max(1u, std::thread::hardware_concurrency()))) - 1;
    auto group = DispatchGroup::make();
    for (size_t h = 0; h < helpers; ++h)
        global()->async(group, work);
    work();
    // The helpers refer to next, iterations and body in this call, so it must not return before
    // each of them has left the group.
    group->wait();
}

void DispatchQueue::suspend() {
    auto& s = *impl_;
    if (s.kind == kMain) {
        mainQueueSuspend();
        return;
    }
    if (s.kind == kGlobal) {
        dispatchWarning("global queues cannot be suspended");
        return;
    }
    std::lock_guard lock(s.mutex);
    ++s.suspendCount;
}

void DispatchQueue::resume() {
    auto& s = *impl_;
    if (s.kind == kMain) {
        mainQueueResume();
        return;
    }
    if (s.kind == kGlobal) return;
    bool startSerial = false;
    std::vector<Item> startable;
    {
        std::lock_guard lock(s.mutex);
        if (s.suspendCount == 0) dispatchFatal("resume of queue \"" + s.label + "\" that is not suspended");
        // Only the resume that brings the count to 0 starts anything: after two suspends, the
        // first resume returns here.
        if (--s.suspendCount > 0) return;
        if (s.kind == kSerial) {
            // After a short suspension the old drainer may still be inside a block. draining is
            // then still true and it takes the queued items itself, so a second job would break
            // the serial order.
            if (!s.draining && !s.items.empty()) startSerial = s.draining = true;
        } else {
            startable = takeStartable(s);
        }
    }
    auto self = shared_from_this();
    if (startSerial) WorkerPool::shared().submit([self, &s] { drainSerial(self, s); }, s.qos);
    startConcurrent(self, s, std::move(startable));
}

const std::string& DispatchQueue::label() const {
    return impl_->label;
}
DispatchQueue::QoS DispatchQueue::qos() const {
    return impl_->qos;
}
bool DispatchQueue::isConcurrent() const {
    return impl_->kind == kConcurrent || impl_->kind == kGlobal;
}
bool DispatchQueue::isMain() const {
    return impl_->kind == kMain;
}

bool DispatchQueue::isMainThread() {
    return MainLoop::isMainThread();
}

bool DispatchQueue::isCurrent() const {
    if (impl_->kind == kMain && isMainThread()) return true;
    return findQueueFrame(this) != nullptr;
}

void dispatchPrecondition(const DispatchPredicate& predicate) {
    if (!predicate.queue) dispatchFatal("dispatchPrecondition without a queue");
    const auto& queue = *predicate.queue;
    switch (predicate.kind) {
    case DispatchPredicate::Kind::onQueue:
        if (!queue.isCurrent()) dispatchFatal("expected to run on queue \"" + queue.label() + "\"");
        break;
    case DispatchPredicate::Kind::onQueueAsBarrier: {
        const QueueFrame* frame = findQueueFrame(&queue);
        // Serial blocks and honoured barriers push exclusive frames, while a plain block on a
        // concurrent queue does not and fails here. The main thread passes for the main queue even
        // without a frame.
        bool ok = frame ? frame->exclusive : (queue.isMain() && queue.isCurrent());
        if (!ok) dispatchFatal("expected to run on queue \"" + queue.label() + "\" as a barrier");
        break;
    }
    case DispatchPredicate::Kind::notOnQueue:
        if (queue.isCurrent()) dispatchFatal("expected not to run on queue \"" + queue.label() + "\"");
        break;
    }
}
