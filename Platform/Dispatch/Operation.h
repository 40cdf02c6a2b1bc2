#pragma once
// Operations with dependencies, cancellation and asynchronous completion, and the queues that
// run them.
//
// An Operation is used through std::shared_ptr. start() runs main() on the calling thread; a
// synchronous operation is finished when main() returns. An asynchronous one (isAsynchronous()
// true) stays executing after main() returns until it calls finish() from any thread.
// State observers and the completion block run on the thread that changed the state.

#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OperationQueue;

enum class OperationQueuePriority : int { veryLow = -8, low = -4, normal = 0, high = 4, veryHigh = 8 };

class Operation : public std::enable_shared_from_this<Operation> {
public:
    using QueuePriority = OperationQueuePriority;
    enum class Key { isReady, isExecuting, isFinished, isCancelled };
    using StateObserver = std::function<void(Operation& operation, Key key)>;

    Operation();
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs the operation on this thread. A cancelled operation finishes without running main().
    // Starting twice, or before it is ready, is a programming error: logged and ignored.
    virtual void start();
    virtual void main() {}
    virtual bool isAsynchronous() const { return false; }
    // Marks the operation cancelled; main() is expected to look at isCancelled(). A cancelled
    // operation counts as ready even if its dependencies have not finished.
    virtual void cancel();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    // Not started, and every dependency finished (or cancelled itself).
    virtual bool isReady() const;

    void addDependency(std::shared_ptr<Operation> operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Runs once, after the operation finished, on the finishing thread.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority priority);
    QualityOfService qualityOfService() const;
    void setQualityOfService(QualityOfService qos);
    std::string name() const;
    void setName(std::string name);

    // Blocks until finished (real time; an operation of the main queue waited for on the main
    // thread is pumped meanwhile).
    void waitUntilFinished();

    // KVO-like: called after a state changed. Returns a token for removal.
    uint64_t onStateChange(StateObserver observer);
    void removeStateObserver(uint64_t token);

protected:
    // For asynchronous subclasses that manage their own state.
    void setExecuting(bool executing);
    void setFinished(bool finished);
    // executing -> false, finished -> true, then the completion block.
    void finish();
    // A subclass that overrides isReady() calls this when its answer changes, so that its
    // queue looks again.
    void readinessDidChange() { changed(Key::isReady); }

private:
    friend class OperationQueue;
    void changed(Key key);
    void dependencyFinished();
    void updateReadiness();

    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ready_{true};
    bool started_ = false;
    bool finishedAndCompleted_ = false;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::vector<std::weak_ptr<Operation>> dependents_;
    std::function<void()> completionBlock_;
    QueuePriority queuePriority_ = QueuePriority::normal;
    QualityOfService qualityOfService_ = QualityOfService::defaultQoS;
    std::string name_;
    std::map<uint64_t, StateObserver> observers_;
    uint64_t nextObserverToken_ = 1;
    // Set by the queue that owns the operation; told about readiness and finishing.
    std::function<void(Key)> queueHook_;
    std::weak_ptr<OperationQueue> queue_;
};

// Runs one or more blocks; finished when all of them ran. Extra blocks run concurrently on a
// global queue while the first runs on the starting thread.
class BlockOperation : public Operation {
public:
    BlockOperation() = default;
    explicit BlockOperation(std::function<void()> block);
    static std::shared_ptr<BlockOperation> make(std::function<void()> block);
    // Only before the operation started; later additions are logged and dropped.
    void addExecutionBlock(std::function<void()> block);
    std::vector<std::function<void()>> executionBlocks() const;
    void main() override;

private:
    mutable std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
};

// Starts ready operations, the highest queue priority first and otherwise in the order added,
// at most maxConcurrentOperationCount at a time. Each queue runs its operations on its own
// threads (named after the queue, with the queue's stack size), or on its underlying queue if
// one is set. All members are thread-safe.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static constexpr int defaultMaxConcurrentOperationCount = -1;

    static std::shared_ptr<OperationQueue> make(std::string name = {});
    // Runs its operations one at a time on the main queue.
    static std::shared_ptr<OperationQueue> main();
    // The queue whose operation the calling thread is running, if any.
    static std::shared_ptr<OperationQueue> current();
    explicit OperationQueue(PrivateKey); // through make()
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // An operation that is finished, executing or in a queue already is logged and ignored.
    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<BlockOperation> addOperation(std::function<void()> block);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished);
    // Cancels every operation in the queue; those not started finish without running.
    void cancelAllOperations();
    // Blocks until the queue is empty (on the main thread, for the main queue, by pumping it).
    void waitUntilAllOperationsAreFinished();

    // Operations added and not yet finished.
    size_t operationCount() const;
    std::vector<std::shared_ptr<Operation>> operations() const;

    // -1 (the default) lets the queue choose a width from the machine.
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    std::string name() const;
    void setName(std::string name);
    QualityOfService qualityOfService() const;
    void setQualityOfService(QualityOfService qos);
    std::shared_ptr<DispatchQueue> underlyingQueue() const;
    // Only while the queue is empty; otherwise logged and ignored.
    void setUnderlyingQueue(std::shared_ptr<DispatchQueue> queue);
    // Stack size for the queue's own threads (0: the system default). Threads started later use it.
    void setThreadStackSize(size_t bytes);
    size_t threadStackSize() const;
    // A queue's thread with nothing left to run waits a while to serve any queue whose threads
    // have the same stack size. How many wait now for `stackSize`: lets a test or a diagnosis
    // act once a thread is known to be spare.
    static size_t spareThreadCount(size_t stackSize);

    // Called with the new count whenever operationCount changes. Calls are serialized and the
    // last call always carries the current count; they come from whichever thread changed it.
    uint64_t observeOperationCount(std::function<void(size_t)> observer);
    void removeOperationCountObserver(uint64_t token);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
