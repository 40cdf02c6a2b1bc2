#include "Platform/Dispatch/Operation.h"

#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Thread.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace {

// Own threads idle this long before they leave.
constexpr auto kThreadIdleExit = std::chrono::seconds(5);

thread_local std::weak_ptr<OperationQueue> tlsCurrentQueue;

size_t defaultWidth() {
    return std::max<size_t>(8, 2 * std::thread::hardware_concurrency());
}

} // namespace

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    mutable std::mutex mutex;
    std::condition_variable emptied;
    // Added and not finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations;
    std::unordered_set<const Operation*> dispatched;
    int maxCount = OperationQueue::defaultMaxConcurrentOperationCount;
    bool suspended = false;
    std::string name;
    QualityOfService qos = QualityOfService::defaultQoS;
    std::shared_ptr<DispatchQueue> underlying;
    size_t stackSize = 0;
    std::weak_ptr<OperationQueue> owner;

    // The queue's own threads.
    std::condition_variable workAvailable;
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
    size_t lastDelivered = 0;

    size_t width() const { return maxCount < 0 ? defaultWidth() : size_t(maxCount); }

    // Starts ready operations while there is room.
    void pump() {
        std::vector<std::shared_ptr<Operation>> starting;
        std::shared_ptr<DispatchQueue> target;
        {
            std::lock_guard lock(mutex);
            if (suspended) return;
            while (dispatched.size() < width()) {
                std::shared_ptr<Operation> best;
                for (auto& operation : operations) {
                    if (dispatched.count(operation.get()) || !operation->isReady()) continue;
                    if (!best || operation->queuePriority() > best->queuePriority()) best = operation;
                }
                if (!best) break;
                dispatched.insert(best.get());
                starting.push_back(best);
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
                    if (!Thread::detach(threadName, stackSize, [self] { self->work(); })) break;
                    ++threads;
                    ++idleThreads; // counted idle until it takes its first operation
                }
                workAvailable.notify_all();
                return;
            }
        }
        auto self = shared_from_this();
        for (auto& operation : starting) {
            target->async([self, operation] { self->run(operation); });
        }
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (toRun.empty()) {
                bool got = workAvailable.wait_for(lock, kThreadIdleExit, [&] { return !toRun.empty(); });
                if (!got) {
                    --idleThreads;
                    --threads;
                    return;
                }
            }
            auto operation = std::move(toRun.front());
            toRun.pop_front();
            --idleThreads;
            lock.unlock();
            run(operation);
            operation.reset();
            lock.lock();
            ++idleThreads;
        }
    }

    void run(const std::shared_ptr<Operation>& operation) {
        auto previous = tlsCurrentQueue;
        tlsCurrentQueue = owner;
        operation->start();
        tlsCurrentQueue = previous;
    }

    void finished(Operation* operation) {
        std::shared_ptr<Operation> removed;
        {
            std::unique_lock lock(mutex);
            auto it = std::find_if(operations.begin(), operations.end(),
                                   [&](const std::shared_ptr<Operation>& o) { return o.get() == operation; });
            if (it == operations.end()) return;
            removed = std::move(*it);
            operations.erase(it);
            dispatched.erase(operation);
            countChanged(lock);
        }
        {
            std::lock_guard lock(removed->mutex_);
            removed->queueHook_ = nullptr;
        }
        pump();
    }

    // Called with `lock` held right after operations changed. Observers are called outside
    // the lock, one deliverer at a time, until the last delivered count is the current one.
    void countChanged(std::unique_lock<std::mutex>& lock) {
        deliveryPending = true;
        if (delivering) return;
        delivering = true;
        while (deliveryPending) {
            deliveryPending = false;
            size_t count = operations.size();
            if (count == lastDelivered) continue;
            lastDelivered = count;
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
                impl->pump();
        };
    }
    {
        std::unique_lock lock(impl_->mutex);
        impl_->operations.push_back(operation);
        impl_->countChanged(lock);
    }
    impl_->pump();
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
    return impl_->operations;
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
