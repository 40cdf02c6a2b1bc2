/*
 * Runs CXAsyncOperation by itself and inside an OperationQueue, to pin down when an operation
 * whose work outlives main() counts as executing, finished and started. LaterOperation hands its
 * work to a global queue and parks there until the test signals its semaphore, so the test decides
 * when finish() is called. ChangeLog turns the will/did notices into text, which lets a test
 * compare their order and the flag values seen at each one. Tests that wait use MainLoop::runUntil
 * with a limit and check its result before relying on the state reached.
 */
#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Limit for each runUntil call, so an operation that never finishes fails the test instead of
// hanging it.
constexpr double kPatience = 10;

// Work that ends later, on another queue, when the test releases it.
class LaterOperation : public CXAsyncOperation {
public:
    void main() override {
        mainRan = true;
        // The block captures this owning pointer, so the operation stays alive until the block
        // ends, even if the queue has already let it go. It needs an operation held by a
        // shared_ptr, which is why the tests that start one use make_shared.
        auto self = std::static_pointer_cast<LaterOperation>(shared_from_this());
        DispatchQueue::global()->async([self] {
            self->release.wait();
            self->finishedOn = DispatchQueue::isMainThread() ? "main" : "worker";
            self->finish();
            // Set after finish(), because the queue can drop to zero operations while this block
            // is still running. Waiting on this flag covers that last stretch.
            self->blockEnded = true;
        });
    }
    std::atomic<bool> mainRan{false};
    std::atomic<bool> blockEnded{false};
    DispatchSemaphore release{0};
    // Not atomic: it is written before finish(), and the test reads it only once the next
    // operation has begun, which needs this one to be finished.
    std::string finishedOn;
};

class OtherOperation : public CXAsyncOperation {
public:
    std::shared_ptr<DispatchQueue> lockQueue() const override {
        // A function-local static gives the class a single queue, created on the first call, so
        // two instances return the same pointer.
        static const auto queue = makeLockQueue("com.lumora.test.otherasyncoperation");
        return queue;
    }
    // Finishes inside start() on the calling thread, so the flags are settled when start() returns
    // and the test needs no wait.
    void main() override { finish(); }
};

struct ChangeLog {
    std::mutex mutex;
    std::vector<std::string> entries;
    // The observer keeps a pointer to this log and a reference to the operation, so both must
    // outlive the last notice.
    void attach(CXAsyncOperation& operation) {
        operation.addChangeObserver(
            [this, &operation](const std::string& key, CXAsyncOperation::Change change) {
                // The flag is read while the notice is being delivered, so a "will" entry shows
                // the old value and a "did" entry the new one. A key other than the two named is
                // recorded with isReady().
                bool value = key == "isExecuting"  ? operation.isExecuting()
                             : key == "isFinished" ? operation.isFinished()
                                                   : operation.isReady();
                std::lock_guard lock(mutex);
                entries.push_back((change == CXAsyncOperation::Change::willChange ? "will " : "did ") + key +
                                  "=" + (value ? "1" : "0"));
            });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

TEST(AsyncOperation, HoldsItsPlaceUntilFinishedFromAnotherThread) {
    auto queue = OperationQueue::make("test.async");
    // With one slot, the second operation can start only when the queue regards the first as
    // finished.
    queue->setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<LaterOperation>();
    auto second = std::make_shared<LaterOperation>();
    std::atomic<int> completions{0};
    first->setCompletionBlock([&] { ++completions; });
    queue->addOperation(first);
    queue->addOperation(second);
    ASSERT_TRUE(MainLoop::runUntil([&] { return first->mainRan.load(); }, kPatience));
    EXPECT_TRUE(first->isExecuting());
    EXPECT_FALSE(first->isFinished());
    EXPECT_TRUE(first->hasStarted());
    EXPECT_FALSE(second->hasStarted()) << "main returned, but the work is not done";
    EXPECT_EQ(queue->operationCount(), 2u);

    first->release.signal();
    // The second main() running proves that the first gave up the single slot, so the checks below
    // do not race with the worker that called finish().
    ASSERT_TRUE(MainLoop::runUntil([&] { return second->mainRan.load(); }, kPatience));
    EXPECT_TRUE(first->isFinished());
    EXPECT_FALSE(first->isExecuting());
    EXPECT_EQ(first->finishedOn, "worker");
    EXPECT_EQ(completions.load(), 1);
    second->release.signal();
    ASSERT_TRUE(MainLoop::runUntil([&] { return queue->operationCount() == 0; }, kPatience));
    EXPECT_TRUE(MainLoop::runUntil([&] { return second->blockEnded.load(); }, kPatience));
}

TEST(AsyncOperation, StartSendsFinishedThenExecutingNotices) {
    auto operation = std::make_shared<LaterOperation>();
    ChangeLog log;
    log.attach(*operation);
    operation->start();
    // start() announces isFinished although it stays 0, then moves isExecuting from 0 to 1. The
    // worker is still parked on the semaphore, so no notices from finish() can slip into this
    // snapshot.
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"will isFinished=0", "did isFinished=0",
                                                        "will isExecuting=0", "did isExecuting=1"}));
    operation->release.signal();
    ASSERT_TRUE(MainLoop::runUntil([&] { return operation->isFinished(); }, kPatience));
    // finish() sends its notices to the log on this stack frame, so the test stays until the block
    // is over.
    EXPECT_TRUE(MainLoop::runUntil([&] { return operation->blockEnded.load(); }, kPatience));
}

TEST(AsyncOperation, CancelledBeforeStartFinishesWithoutMain) {
    auto queue = OperationQueue::make("test.async.cancel");
    // Suspending the queue guarantees that the cancel arrives before the operation can start.
    queue->setSuspended(true);
    auto operation = std::make_shared<LaterOperation>();
    ChangeLog log;
    log.attach(*operation);
    queue->addOperation(operation);
    queue->cancelAllOperations();
    queue->setSuspended(false);
    ASSERT_TRUE(MainLoop::runUntil([&] { return queue->operationCount() == 0; }, kPatience));
    EXPECT_FALSE(operation->mainRan.load());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->hasStarted());
    // Here the executing notices come first and stay at 0, then isFinished goes from 0 to 1: the
    // reverse of the key order sent by start().
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"will isExecuting=0", "did isExecuting=0",
                                                        "will isFinished=0", "did isFinished=1"}));
}

TEST(AsyncOperation, FinishTwiceNotifiesTwiceAndStaysFinished) {
    auto operation = std::make_shared<OtherOperation>();
    operation->start();
    // Attached after start(), which has already finished the operation, so the log holds just the
    // second finish(): a will and a did for each of two keys, 4 entries.
    ChangeLog log;
    log.attach(*operation);
    operation->finish();
    EXPECT_EQ(log.snapshot().size(), 4u);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
}

TEST(AsyncOperation, EndedFromOutsideByTheFlags) {
    auto queue = OperationQueue::make("test.async.outside");
    auto operation = std::make_shared<LaterOperation>();
    queue->addOperation(operation);
    ASSERT_TRUE(MainLoop::runUntil([&] { return operation->mainRan.load(); }, kPatience));
    // Setting the two flags by hand is enough for the queue to drop the operation, although its
    // block is still parked. The block's own finish() then reaches an operation that is already
    // finished.
    operation->setExecuting(false);
    operation->setFinished(true);
    ASSERT_TRUE(MainLoop::runUntil([&] { return queue->operationCount() == 0; }, kPatience));
    operation->release.signal();
    // The released block still runs on a pool thread; the process must not exit under it.
    EXPECT_TRUE(MainLoop::runUntil([&] { return operation->blockEnded.load(); }, kPatience));
}

TEST(AsyncOperation, EachClassHasItsOwnLockQueue) {
    // Stack objects will do here because none is started, so shared_from_this() is not called.
    LaterOperation a, b;
    OtherOperation c, d;
    EXPECT_EQ(a.lockQueue(), b.lockQueue());
    EXPECT_EQ(c.lockQueue(), d.lockQueue());
    EXPECT_NE(a.lockQueue(), c.lockQueue());
    EXPECT_EQ(a.lockQueue()->label(), "com.lumora.asyncoperation");
    EXPECT_TRUE(a.lockQueue()->isConcurrent());
    EXPECT_TRUE(a.isReady());
}

} // namespace
