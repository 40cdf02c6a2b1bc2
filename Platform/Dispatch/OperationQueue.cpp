#include "Platform/Dispatch/Operation.h"

#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// Own threads idle this long before they leave.
constexpr auto kThreadIdleExit = std::chrono::seconds(5);

// A queue's thread with nothing left to run waits here, for any queue whose threads have the
// same stack size, as the platform's shared worker threads do. A thread that ran the last
// queue's work takes the next one's with its memory (its allocator arena) already mapped: a
// fresh thread's first decoder costs thousands of page faults that a reused one does not.
struct SpareThreads {
    struct Spare {
        size_t stackSize = 0;
        std::condition_variable handed;
        std::shared_ptr<OperationQueue::Impl> queue; // set by the queue that takes the thread
        std::string name;
        std::string servedQueue; // the name of the queue it ran last
    };
    std::mutex mutex;
    std::vector<Spare*> waiting; // the most recently idle last
};

SpareThreads& spareThreads() {
    static NoDestructor<SpareThreads> spares;
    static bool registered = [] {
        // A forked child has none of the waiting threads, and the lock must not be held across
        // the fork.
        pthread_atfork([] { spareThreads().mutex.lock(); }, [] { spareThreads().mutex.unlock(); },
                       [] {
                           auto& s = spareThreads();
                           s.waiting.clear();
                           s.mutex.unlock();
                       });
        return true;
    }();
    (void)registered;
    return *spares;
}

thread_local std::weak_ptr<OperationQueue> tlsCurrentQueue;

size_t defaultWidth() {
    // Read once: the processor count is a file read on Linux, and the scheduler asks for the
    // width several times per operation.
    static const size_t width = std::max<size_t>(8, 2 * std::thread::hardware_concurrency());
    return width;
}

} // namespace

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    mutable std::mutex mutex;
    std::condition_variable emptied;
    // Added and not finished, by the number of their adding (the order added).
    std::map<uint64_t, std::shared_ptr<Operation>> operations;
    uint64_t nextNumber = 0;
    // Where each operation stands. A start takes the first of `ready` (the highest priority,
    // then the earliest added) instead of asking every waiting operation: operations join it
    // when their readiness changes to true (the hook), so each start costs the same however
    // long the queue is. The priority is the one the operation had when it became ready.
    enum class Stage { waiting, ready, dispatched };
    struct Slot {
        uint64_t number = 0;
        Stage stage = Stage::waiting;
        int priority = 0;
    };
    std::unordered_map<const Operation*, Slot> slots;
    // (negated priority, number): the set's order is the order of starting.
    std::set<std::pair<int, uint64_t>> ready;
    size_t dispatchedCount = 0;
    int maxCount = OperationQueue::defaultMaxConcurrentOperationCount;
    bool suspended = false;
    std::string name;
    QualityOfService qos = QualityOfService::defaultQoS;
    std::shared_ptr<DispatchQueue> underlying;
    size_t stackSize = 0;
    std::weak_ptr<OperationQueue> owner;

    // The queue's own threads.
    std::deque<std::shared_ptr<Operation>> toRun;
    size_t threads = 0;
    size_t idleThreads = 0;
    // The process those threads belong to: a forked child has none of them.
    pid_t threadsPid = getpid();

    // operationCount delivery, one deliverer at a time (guarded by `mutex`).
    std::map<uint64_t, std::function<void(size_t)>> countObservers;
    uint64_t nextToken = 1;
    bool delivering = false;
    bool deliveryPending = false;

    size_t width() const { return maxCount < 0 ? defaultWidth() : size_t(maxCount); }

    // Starts ready operations while there is room.
    void pump() {
        std::vector<std::shared_ptr<Operation>> starting;
        std::shared_ptr<DispatchQueue> target;
        {
            std::lock_guard lock(mutex);
            if (suspended) return;
            while (dispatchedCount < width() && !ready.empty()) {
                auto first = ready.begin();
                auto& operation = operations.at(first->second);
                Slot& slot = slots.at(operation.get());
                ready.erase(first);
                // Readiness can be taken back (a dependency added later): such an operation
                // waits for its hook again.
                if (!operation->isReady()) {
                    slot.stage = Stage::waiting;
                    continue;
                }
                slot.stage = Stage::dispatched;
                ++dispatchedCount;
                starting.push_back(operation);
            }
            if (starting.empty()) return;
            target = underlying;
            if (!target) {
                if (threadsPid != getpid()) {
                    threadsPid = getpid();
                    threads = idleThreads = 0;
                }
                for (auto& operation : starting)
                    toRun.push_back(operation);
                while (idleThreads < toRun.size() && threads < width()) {
                    auto self = shared_from_this();
                    std::string threadName = name.empty() ? "OperationQueue" : name;
                    if (!takeSpareThread(self, threadName)) {
                        size_t size = stackSize;
                        if (!Thread::detach(threadName, size, [self, size] { serve(self, size); })) break;
                    }
                    ++threads;
                    ++idleThreads; // counted idle until it takes its first operation
                }
                return;
            }
        }
        auto self = shared_from_this();
        for (auto& operation : starting) {
            target->async([self, operation] { self->run(operation); });
        }
    }

    // The body of a queue thread: this queue's work, then any queue's that takes it while it
    // is spare, until it has waited spare for kThreadIdleExit.
    static void serve(std::shared_ptr<Impl> queue, size_t stackSize) {
        while (queue) {
            queue->work();
            std::string served = queue->name;
            queue.reset();
            queue = waitAsSpare(stackSize, std::move(served));
        }
    }

    // Runs operations until none is left for this queue; the thread then stops counting as
    // one of its threads.
    void work() {
        std::unique_lock lock(mutex);
        while (!toRun.empty()) {
            auto operation = std::move(toRun.front());
            toRun.pop_front();
            --idleThreads;
            lock.unlock();
            run(operation);
            operation.reset();
            lock.lock();
            ++idleThreads;
        }
        --idleThreads;
        --threads;
    }

    // Under this queue's mutex: hands a spare thread of the queue's stack size this queue's
    // work, the most recently idle one that last ran a queue of this name if there is one (its
    // arena holds memory freed by the same kind of work, which this work reuses: a thread handed
    // from role to role leaves each arena it passes through holding the most any role needed),
    // else the most recently idle one; false when there is none.
    bool takeSpareThread(const std::shared_ptr<Impl>& self, const std::string& threadName) {
        auto& spares = spareThreads();
        std::lock_guard lock(spares.mutex);
        auto chosen = spares.waiting.rend();
        for (auto it = spares.waiting.rbegin(); it != spares.waiting.rend(); ++it) {
            if ((*it)->stackSize != stackSize) continue;
            if (chosen == spares.waiting.rend()) chosen = it;
            if ((*it)->servedQueue == name) {
                chosen = it;
                break;
            }
        }
        if (chosen == spares.waiting.rend()) return false;
        SpareThreads::Spare* spare = *chosen;
        spares.waiting.erase(std::next(chosen).base());
        spare->queue = self;
        spare->name = threadName;
        spare->handed.notify_one();
        return true;
    }

    // The queue that takes this thread while it waits spare, renamed after it; none once the
    // thread has waited kThreadIdleExit.
    static std::shared_ptr<Impl> waitAsSpare(size_t stackSize, std::string servedQueue) {
        auto& spares = spareThreads();
        SpareThreads::Spare spare;
        spare.stackSize = stackSize;
        spare.servedQueue = std::move(servedQueue);
        std::unique_lock lock(spares.mutex);
        spares.waiting.push_back(&spare);
        if (!spare.handed.wait_for(lock, kThreadIdleExit, [&] { return spare.queue != nullptr; })) {
            std::erase(spares.waiting, &spare);
            return nullptr;
        }
        auto queue = std::move(spare.queue);
        std::string name = std::move(spare.name);
        lock.unlock();
        Thread::setCurrentName(name);
        return queue;
    }

    void run(const std::shared_ptr<Operation>& operation) {
        auto previous = tlsCurrentQueue;
        tlsCurrentQueue = owner;
        operation->start();
        tlsCurrentQueue = previous;
    }

    // Under `mutex`: an operation just added, or one whose readiness may have changed, is put
    // where its readiness says.
    void place(const std::shared_ptr<Operation>& operation, Slot& slot) {
        if (slot.stage == Stage::dispatched) return;
        const bool isReady = operation->isReady();
        if (isReady && slot.stage == Stage::waiting) {
            slot.priority = int(operation->queuePriority());
            ready.emplace(-slot.priority, slot.number);
            slot.stage = Stage::ready;
        } else if (!isReady && slot.stage == Stage::ready) {
            ready.erase({-slot.priority, slot.number});
            slot.stage = Stage::waiting;
        }
    }

    void added(const std::shared_ptr<Operation>& operation) {
        {
            std::unique_lock lock(mutex);
            Slot& slot = slots[operation.get()];
            slot.number = nextNumber++;
            operations.emplace(slot.number, operation);
            place(operation, slot);
            countChanged(lock);
        }
        pump();
    }

    void readinessChanged(Operation* raw) {
        {
            std::lock_guard lock(mutex);
            auto it = slots.find(raw);
            // Not added yet: the adding reads its readiness itself.
            if (it == slots.end()) return;
            place(operations.at(it->second.number), it->second);
        }
        pump();
    }

    void finished(Operation* operation) {
        std::shared_ptr<Operation> removed;
        {
            std::unique_lock lock(mutex);
            auto it = slots.find(operation);
            if (it == slots.end()) return;
            const Slot slot = it->second;
            slots.erase(it);
            if (slot.stage == Stage::ready) ready.erase({-slot.priority, slot.number});
            if (slot.stage == Stage::dispatched) --dispatchedCount;
            auto stored = operations.find(slot.number);
            removed = std::move(stored->second);
            operations.erase(stored);
            countChanged(lock);
        }
        {
            std::lock_guard lock(removed->mutex_);
            removed->queueHook_ = nullptr;
        }
        pump();
    }

    // Called with `lock` held right after operations changed. Observers are called outside
    // the lock, one deliverer at a time, until no change is left untold. A change made during a
    // delivery is told even when the count is back at the one told last: the queue filled and
    // drained again, and an observer added meanwhile waits for that 0.
    void countChanged(std::unique_lock<std::mutex>& lock) {
        deliveryPending = true;
        if (delivering) return;
        delivering = true;
        while (deliveryPending) {
            deliveryPending = false;
            size_t count = operations.size();
            std::vector<std::function<void(size_t)>> observers;
            for (auto& [token, observer] : countObservers)
                observers.push_back(observer);
            lock.unlock();
            for (auto& observer : observers)
                observer(count);
            lock.lock();
        }
        delivering = false;
        if (operations.empty()) emptied.notify_all();
    }

    // Empty, and observers have been told.
    bool settled() const { return operations.empty() && !delivering && !deliveryPending; }
};

OperationQueue::OperationQueue(PrivateKey) : impl_(std::make_shared<Impl>()) {}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name) {
    auto queue = std::make_shared<OperationQueue>(PrivateKey{});
    queue->impl_->owner = queue;
    queue->impl_->name = std::move(name);
    return queue;
}

std::shared_ptr<OperationQueue> OperationQueue::main() {
    static NoDestructor<std::shared_ptr<OperationQueue>> queue([] {
        auto q = make("lumora.main.operations");
        q->impl_->underlying = DispatchQueue::main();
        q->impl_->maxCount = 1;
        q->impl_->qos = QualityOfService::userInteractive;
        return q;
    }());
    return *queue;
}

std::shared_ptr<OperationQueue> OperationQueue::current() {
    if (auto queue = tlsCurrentQueue.lock()) return queue;
    if (MainLoop::isMainThread()) return main();
    return nullptr;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) return;
    {
        std::lock_guard lock(operation->mutex_);
        if (operation->queue_.lock() || operation->started_ || operation->finished_) {
            dispatchWarning("operation \"" + operation->name_ + "\" is already queued, running or finished");
            return;
        }
        operation->queue_ = weak_from_this();
        // The hook keeps the queue's state alive while the operation waits in it.
        auto impl = impl_;
        Operation* raw = operation.get();
        operation->queueHook_ = [impl, raw](Operation::Key key) {
            if (key == Operation::Key::isFinished)
                impl->finished(raw);
            else if (key == Operation::Key::isReady)
                impl->readinessChanged(raw);
        };
    }
    impl_->added(operation);
}

std::shared_ptr<BlockOperation> OperationQueue::addOperation(std::function<void()> block) {
    auto operation = BlockOperation::make(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations,
                                   bool waitUntilFinished) {
    for (auto& operation : operations)
        addOperation(operation);
    if (!waitUntilFinished) return;
    for (auto& operation : operations) {
        if (operation) operation->waitUntilFinished();
    }
}

void OperationQueue::cancelAllOperations() {
    for (auto& operation : operations())
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (impl_->underlying && impl_->underlying->isMain() && MainLoop::isMainThread()) {
        MainLoop::runUntil(
            [this] {
                std::lock_guard lock(impl_->mutex);
                return impl_->settled();
            },
            1e9);
        return;
    }
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(impl_->mutex);
    impl_->emptied.wait(lock, [&] { return impl_->settled(); });
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->operations.size();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::shared_ptr<Operation>> list;
    list.reserve(impl_->operations.size());
    for (const auto& [number, operation] : impl_->operations) list.push_back(operation);
    return list;
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->maxCount = count < 0 ? defaultMaxConcurrentOperationCount : count;
    }
    impl_->pump();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->suspended;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->suspended = suspended;
    }
    impl_->pump();
}

std::string OperationQueue::name() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->name;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard lock(impl_->mutex);
    impl_->name = std::move(name);
}

QualityOfService OperationQueue::qualityOfService() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->qos;
}

void OperationQueue::setQualityOfService(QualityOfService qos) {
    std::lock_guard lock(impl_->mutex);
    impl_->qos = qos;
}

std::shared_ptr<DispatchQueue> OperationQueue::underlyingQueue() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->underlying;
}

void OperationQueue::setUnderlyingQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->operations.empty()) {
        dispatchWarning("underlying queue of \"" + impl_->name +
                        "\" changed while it has operations: ignored");
        return;
    }
    impl_->underlying = std::move(queue);
}

void OperationQueue::setThreadStackSize(size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->stackSize = bytes;
}

size_t OperationQueue::threadStackSize() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stackSize;
}

size_t OperationQueue::spareThreadCount(size_t stackSize) {
    auto& spares = spareThreads();
    std::lock_guard lock(spares.mutex);
    return static_cast<size_t>(
        std::count_if(spares.waiting.begin(), spares.waiting.end(),
                      [&](const SpareThreads::Spare* s) { return s->stackSize == stackSize; }));
}

uint64_t OperationQueue::observeOperationCount(std::function<void(size_t)> observer) {
    std::lock_guard lock(impl_->mutex);
    uint64_t token = impl_->nextToken++;
    impl_->countObservers.emplace(token, std::move(observer));
    return token;
}

void OperationQueue::removeOperationCountObserver(uint64_t token) {
    std::lock_guard lock(impl_->mutex);
    impl_->countObservers.erase(token);
}
