/*
 * Moves an operation from ready through executing to finished and tells observers, dependents and
 * the owning queue about each step. The state flags are atomics for lock-free reading, while
 * mutex_ guards the lists, the settings and the transitions that must be decided once. Callbacks
 * run after mutex_ is released, since they may call back into the operation. Finishing an
 * operation makes its dependents recompute their readiness, which reaches their queues through
 * changed(). BlockOperation builds on this by running its blocks inside main().
 */
#include "Platform/Dispatch/Operation.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"
#include "Platform/Dispatch/MainLoop.h"

#include <algorithm>

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::start() {
    {
        // Check and claim share one lock, so of two concurrent calls one gets through. name_ is
        // read directly because name() would lock mutex_ again.
        std::lock_guard lock(mutex_);
        if (started_ || finished_) {
            dispatchWarning("operation \"" + name_ + "\" started twice");
            return;
        }
        if (!cancelled_ && !ready_) {
            dispatchWarning("operation \"" + name_ + "\" started before its dependencies finished");
            return;
        }
        started_ = true;
    }
    // Looked at again after the lock, so a cancel() that arrives in between still prevents main().
    // The operation finishes without ever executing, yet its completion block runs and its
    // dependents are told.
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    main();
    if (!isAsynchronous()) finish();
}

// Does not finish the operation: it becomes ready whatever its dependencies, and a later start()
// then finishes it. Observers hear isCancelled before any isReady.
void Operation::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (finished_ || cancelled_) return;
        cancelled_ = true;
    }
    changed(Key::isCancelled);
    updateReadiness();
}

// Needs no mutex_, like the other flag readers; updateReadiness() relies on that to query
// dependencies while holding its own lock.
bool Operation::isCancelled() const {
    return cancelled_;
}
bool Operation::isExecuting() const {
    return executing_;
}
bool Operation::isFinished() const {
    return finished_;
}
bool Operation::isReady() const {
    return ready_;
}

void Operation::addDependency(std::shared_ptr<Operation> operation) {
    if (!operation || operation.get() == this) return;
    {
        // The two operations are locked one after the other, never together, so operations linking
        // to each other from two threads cannot deadlock.
        std::lock_guard lock(mutex_);
        if (started_) dispatchWarning("dependency added to operation \"" + name_ + "\" after it started");
        if (std::find(dependencies_.begin(), dependencies_.end(), operation) != dependencies_.end()) return;
        dependencies_.push_back(operation);
    }
    {
        // Registered before readiness is computed, so a dependency finishing meanwhile is seen.
        std::lock_guard lock(operation->mutex_);
        // Weak, because the dependent already owns its dependency through dependencies_; a strong
        // pointer back would keep both alive.
        operation->dependents_.push_back(weak_from_this());
    }
    updateReadiness();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation) return;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(dependencies_.begin(), dependencies_.end(), operation);
        if (it == dependencies_.end()) return;
        dependencies_.erase(it);
    }
    {
        std::lock_guard lock(operation->mutex_);
        auto& dependents = operation->dependents_;
        dependents.erase(std::remove_if(dependents.begin(), dependents.end(),
                                        [this](const std::weak_ptr<Operation>& weak) {
                                            auto strong = weak.lock();
                                            // Entries of operations that no longer exist are
                                            // dropped along the way.
                                            return !strong || strong.get() == this;
                                        }),
                         dependents.end());
    }
    updateReadiness();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

// Must be set before setFinished() takes the block; one stored later is not run for that finish.
void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(block);
}

std::function<void()> Operation::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completionBlock_;
}

Operation::QueuePriority Operation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return queuePriority_;
}

void Operation::setQueuePriority(QueuePriority priority) {
    std::lock_guard lock(mutex_);
    queuePriority_ = priority;
}

QualityOfService Operation::qualityOfService() const {
    std::lock_guard lock(mutex_);
    return qualityOfService_;
}

void Operation::setQualityOfService(QualityOfService qos) {
    std::lock_guard lock(mutex_);
    qualityOfService_ = qos;
}

std::string Operation::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void Operation::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void Operation::waitUntilFinished() {
    if (MainLoop::isMainThread()) {
        auto queue = queue_.lock();
        // Blocking here would keep the main thread from running the very operation it waits for,
        // so it pumps instead. The timeout of 1e9 seconds is about 31 years.
        if (queue && queue == OperationQueue::main()) {
            MainLoop::runUntil([this] { return isFinished(); }, 1e9);
            return;
        }
    }
    // Declared before the lock, so mutex_ is released before the scope ends and takes the pool's
    // mutex.
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    finishedCondition_.wait(lock, [&] { return finishedAndCompleted_; });
}

uint64_t Operation::onStateChange(StateObserver observer) {
    std::lock_guard lock(mutex_);
    uint64_t token = nextObserverToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void Operation::removeStateObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void Operation::setExecuting(bool executing) {
    // Setting the same value again sends no event, so finish() on an operation that never executed
    // reports isFinished alone.
    if (executing_.exchange(executing) == executing) return;
    changed(Key::isExecuting);
}

void Operation::setFinished(bool finished) {
    std::function<void()> completion;
    std::vector<std::weak_ptr<Operation>> dependents;
    {
        std::lock_guard lock(mutex_);
        if (finished_ == finished) return;
        finished_ = finished;
        if (!finished) return;
        // Moved out, so the block runs once and its captures are released when this call ends.
        completion = std::move(completionBlock_);
        completionBlock_ = nullptr;
        // Copied under the lock that sets finished_. A dependent registered earlier is in the copy
        // and gets told; one registered later already sees isFinished() true when it computes its
        // readiness.
        dependents = dependents_;
    }
    if (completion) completion();
    {
        std::lock_guard lock(mutex_);
        // Separate from finished_ so that threads waiting on finishedCondition_ wake after the
        // completion block returned. Set under the mutex, or a waiter between its check and its
        // sleep could miss the notification.
        finishedAndCompleted_ = true;
    }
    finishedCondition_.notify_all();
    for (auto& weak : dependents) {
        if (auto dependent = weak.lock()) dependent->updateReadiness();
    }
    changed(Key::isFinished);
}

void Operation::finish() {
    setExecuting(false);
    setFinished(true);
}

// Calls copies in token order, then the queue's hook, all on the current thread. An observer may
// therefore remove itself, but one removed during the calls can still be called once more.
void Operation::changed(Key key) {
    std::vector<StateObserver> observers;
    std::function<void(Key)> hook;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, observer] : observers_)
            observers.push_back(observer);
        hook = queueHook_;
    }
    for (auto& observer : observers)
        observer(*this, key);
    if (hook) hook(key);
}

// Works in both directions: adding an unfinished dependency makes a ready operation unready again.
// A cancelled dependency counts once it has finished, not when it is cancelled. An empty list
// gives true.
void Operation::updateReadiness() {
    bool changedReadiness;
    {
        std::lock_guard lock(mutex_);
        bool ready =
            cancelled_ || std::all_of(dependencies_.begin(), dependencies_.end(),
                                      [](const std::shared_ptr<Operation>& d) { return d->isFinished(); });
        changedReadiness = ready != ready_;
        ready_ = ready;
    }
    if (changedReadiness) changed(Key::isReady);
}

BlockOperation::BlockOperation(std::function<void()> block) {
    if (block) blocks_.push_back(std::move(block));
}

std::shared_ptr<BlockOperation> BlockOperation::make(std::function<void()> block) {
    return std::make_shared<BlockOperation>(std::move(block));
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block) return;
    if (isExecuting() || isFinished()) {
        dispatchWarning("execution block added to operation \"" + name() + "\" after it started");
        return;
    }
    std::lock_guard lock(blocksMutex_);
    blocks_.push_back(std::move(block));
}

std::vector<std::function<void()>> BlockOperation::executionBlocks() const {
    std::lock_guard lock(blocksMutex_);
    return blocks_;
}

void BlockOperation::main() {
    // A copy, so the blocks run without blocksMutex_ held.
    auto blocks = executionBlocks();
    if (blocks.empty()) return;
    auto group = DispatchGroup::make();
    // With three blocks, 1 and 2 are queued first and 0 then runs here alongside them. The wait
    // matters because start() calls finish() as soon as main() returns.
    for (size_t i = 1; i < blocks.size(); ++i)
        DispatchQueue::global(qualityOfService())->async(group, blocks[i]);
    blocks[0]();
    group->wait();
}
