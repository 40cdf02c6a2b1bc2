/*
 * Runs Operation, BlockOperation and OperationQueue on real threads. A typical test builds a
 * queue, adds blocks that record into locals captured by reference, and waits for the queue to
 * drain before it checks them; that wait also keeps the locals alive for as long as the blocks use
 * them, so it must stay ahead of the checks and the end of the scope. Where a test needs a
 * particular interleaving, it suspends the queue or parks a block on a semaphore.
 */
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Operation.h"
#include "Platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Upper limit in seconds for waits that should end quickly. It bounds a failing run and costs a
// passing one nothing, since a wait returns as soon as its condition holds.
constexpr double kPatience = 10;

// Records the order in which blocks ran.
struct Journal {
    // Blocks append from the queue's threads while the test thread may read, so both methods take
    // this lock, and snapshot() copies while holding it.
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

// Finishes only when told to, from any thread.
class ManualOperation : public Operation {
public:
    bool isAsynchronous() const override { return true; }
    // Returning from here does not finish the operation, because isAsynchronous() is true; it
    // stays executing until complete() calls finish(). The signal tells a test that the queue has
    // really started it.
    void main() override { started.signal(); }
    void complete() { finish(); }
    DispatchSemaphore started;
};

TEST(Operation, DependenciesOrderOperationsAcrossQueues) {
    auto first = OperationQueue::make("test.first");
    auto second = OperationQueue::make("test.second");
    Journal journal;
    auto a = BlockOperation::make([&] { journal.add("a"); });
    auto b = BlockOperation::make([&] { journal.add("b"); });
    auto c = BlockOperation::make([&] { journal.add("c"); });
    c->addDependency(b);
    b->addDependency(a);
    EXPECT_FALSE(c->isReady());
    // Added in the reverse of the order they must run, with a last and on a different queue, so
    // the dependencies alone can produce a, b, c.
    second->addOperation(c);
    second->addOperation(b);
    first->addOperation(a);
    // Waiting for the second queue is enough: c cannot finish before b, nor b before a, so a has
    // run on the first queue by then.
    second->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(c->isFinished());
    EXPECT_FALSE(c->isExecuting());
}

TEST(Operation, RemovingTheLastUnfinishedDependencyMakesItReady) {
    auto gate = BlockOperation::make([] {});
    auto op = BlockOperation::make([] {});
    std::vector<Operation::Key> keys;
    // No queue or thread is involved, so keys needs no lock. The observer is told once when
    // addDependency() makes the operation unready and once when removeDependency() makes it ready
    // again; the key names the property, not its value.
    op->onStateChange([&](Operation&, Operation::Key key) { keys.push_back(key); });
    op->addDependency(gate);
    EXPECT_FALSE(op->isReady());
    op->removeDependency(gate);
    EXPECT_TRUE(op->isReady());
    EXPECT_EQ(keys, (std::vector<Operation::Key>{Operation::Key::isReady, Operation::Key::isReady}));
}

TEST(Operation, CancelledOperationFinishesWithoutRunningEvenWithPendingDependencies) {
    auto queue = OperationQueue::make("test.cancel-dependent");
    auto never = std::make_shared<ManualOperation>(); // never added: stays unfinished
    std::atomic<bool> ran{false}, completed{false};
    auto op = BlockOperation::make([&] { ran = true; });
    op->setCompletionBlock([&] { completed = true; });
    // With this dependency unfinished the queue may not start op, so it is still counted below.
    // cancel() has to release it, or the wait for the queue would not end.
    op->addDependency(never);
    queue->addOperation(op);
    EXPECT_EQ(queue->operationCount(), 1u);
    op->cancel();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isFinished());
    EXPECT_TRUE(completed);
}

TEST(Operation, QueueRespectsMaxConcurrentOperationCount) {
    for (int width : {1, 3}) {
        auto queue = OperationQueue::make("test.width");
        queue->setMaxConcurrentOperationCount(width);
        std::atomic<int> running{0}, most{0};
        for (int i = 0; i < 24; ++i) {
            queue->addOperation([&] {
                int now = ++running;
                int seen = most.load();
                // Raises most to now without a lock. A failed exchange reloads seen, so the loop
                // ends once the stored peak is at least now: if this block counted 2 and another
                // has already stored 3, the 3 stays.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Keeps the block running long enough for others to overlap with it, so that a
                // queue exceeding its width would show it in most.
                Thread::sleep(0.001);
                --running;
            });
        }
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_LE(most, width);
        EXPECT_GE(most, 1);
        if (width == 1) {
            EXPECT_EQ(most, 1);
        }
    }
}

TEST(Operation, SerialQueueStartsHigherPriorityFirstThenInOrderAdded) {
    auto queue = OperationQueue::make("test.priority");
    queue->setMaxConcurrentOperationCount(1);
    // Suspended until all five are in; otherwise the width of 1 would let low start before a
    // higher priority had been added.
    queue->setSuspended(true);
    Journal journal;
    struct Case {
        const char* name;
        OperationQueuePriority priority;
    };
    for (Case c :
         {Case{"low", OperationQueuePriority::low}, Case{"normal1", OperationQueuePriority::normal},
          Case{"veryHigh", OperationQueuePriority::veryHigh}, Case{"normal2", OperationQueuePriority::normal},
          Case{"high", OperationQueuePriority::high}}) {
        auto op = BlockOperation::make([&journal, name = std::string(c.name)] { journal.add(name); });
        op->setQueuePriority(c.priority);
        queue->addOperation(op);
    }
    EXPECT_EQ(queue->operationCount(), 5u);
    EXPECT_TRUE(queue->isSuspended());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // Priority decides first and the order of adding breaks ties: normal1 went in second and
    // normal2 fourth, so they keep that order, while low comes last although it was added first.
    EXPECT_EQ(journal.snapshot(),
              (std::vector<std::string>{"veryHigh", "high", "normal1", "normal2", "low"}));
}

TEST(Operation, AsynchronousOperationHoldsItsSlotUntilItFinishes) {
    auto queue = OperationQueue::make("test.async-op");
    queue->setMaxConcurrentOperationCount(1);
    auto slow = std::make_shared<ManualOperation>();
    std::atomic<bool> nextRan{false};
    queue->addOperation(slow);
    queue->addOperation([&] { nextRan = true; });
    ASSERT_TRUE(slow->started.wait(kPatience));
    EXPECT_TRUE(slow->isExecuting());
    EXPECT_FALSE(slow->isFinished());
    // Gives a queue that freed the slot when main() returned enough time to start the next block
    // and be caught.
    Thread::sleep(0.02);
    EXPECT_FALSE(nextRan) << "the asynchronous operation is still executing";
    EXPECT_EQ(queue->operationCount(), 2u);
    slow->complete();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(nextRan);
    EXPECT_TRUE(slow->isFinished());
    EXPECT_FALSE(slow->isExecuting());
}

TEST(Operation, CancelAllOperationsFinishesWaitingOnesAndFlagsTheRunningOne) {
    auto queue = OperationQueue::make("test.cancel-all");
    queue->setMaxConcurrentOperationCount(1);
    // running tells the test that first occupies the single slot, and release keeps it there until
    // cancelAllOperations() has been called. Without that order first might be cancelled before it
    // starts, or the later blocks might run.
    DispatchSemaphore running, release;
    std::atomic<bool> sawCancel{false};
    std::atomic<int> laterRan{0};
    auto first = BlockOperation::make([&] {
        running.signal();
        release.wait();
        // Evaluated inside the running block, after the cancel. All 4 operations must still be
        // listed, first at the front and then the three cancelled ones, so those may not leave the
        // list while first holds the slot.
        sawCancel = OperationQueue::current() != nullptr &&
                    OperationQueue::current()->operations().size() == 4 &&
                    OperationQueue::current()->operations().front()->isCancelled();
    });
    queue->addOperation(first);
    for (int i = 0; i < 3; ++i)
        queue->addOperation([&] { ++laterRan; });
    ASSERT_TRUE(running.wait(kPatience));
    queue->cancelAllOperations();
    release.signal();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterRan, 0);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(Operation, OperationCountObserverEndsOnTheTrueCount) {
    auto queue = OperationQueue::make("test.count");
    std::mutex mutex;
    std::vector<size_t> seen;
    // Deliveries may come from a queue thread, hence the mutex. The test lets go of it before each
    // wait, since a delivery blocked on it could keep the queue from draining.
    auto token = queue->observeOperationCount([&](size_t count) {
        std::lock_guard lock(mutex);
        seen.push_back(count);
    });
    queue->setSuspended(true);
    queue->addOperation([] {});
    queue->addOperation([] {});
    {
        std::lock_guard lock(mutex);
        // Suspension keeps both operations from finishing, so the count can only rise, and each
        // value has been delivered by the time addOperation() returns.
        EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
    }
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(seen.empty());
        // The counts in between are left open; what is demanded is that the last one told is 0.
        EXPECT_EQ(seen.back(), 0u);
    }
    size_t calls;
    {
        std::lock_guard lock(mutex);
        calls = seen.size();
    }
    queue->removeOperationCountObserver(token);
    queue->addOperation([] {});
    queue->waitUntilAllOperationsAreFinished();
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.size(), calls) << "a removed observer is not called";
}

TEST(Operation, AnObserverAddedDuringADeliveryHearsTheQueueDrainAgain) {
    // The first observer is still being told of one drain when the queue fills and drains
    // again; an observer added in between must hear the second 0, though the count is the one
    // told last.
    auto queue = OperationQueue::make("test.count.again");
    DispatchSemaphore inDelivery, releaseDelivery;
    std::atomic<bool> held{false};
    auto first = queue->observeOperationCount([&](size_t count) {
        // The first 0 parks this delivery. The count is tested before the exchange, so a 1 does
        // not use up held, and later zeros pass straight through.
        if (count == 0 && !held.exchange(true)) {
            inDelivery.signal();
            releaseDelivery.wait(kPatience);
        }
    });
    queue->addOperation([] {});
    ASSERT_TRUE(inDelivery.wait(kPatience));
    DispatchSemaphore releaseSecond;
    // Parked on its own semaphore, so the count stays at 1 while the second observer is
    // registered.
    queue->addOperation([&] { releaseSecond.wait(kPatience); });
    std::mutex mutex;
    std::condition_variable heard;
    bool drained = false;
    auto second = queue->observeOperationCount([&](size_t count) {
        std::lock_guard lock(mutex);
        if (count == 0) drained = true;
        heard.notify_all();
    });
    ASSERT_EQ(queue->operationCount(), 1u);
    releaseSecond.signal();
    // Polls until the second drain has happened with the first delivery still parked. Releasing
    // that delivery earlier would miss the case under test.
    ASSERT_TRUE(MainLoop::runUntil([&] { return queue->operationCount() == 0; }, kPatience));
    releaseDelivery.signal();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(heard.wait_for(lock, std::chrono::seconds(10), [&] { return drained; }))
            << "the second drain was never told";
    }
    queue->removeOperationCountObserver(first);
    queue->removeOperationCountObserver(second);
    queue->waitUntilAllOperationsAreFinished();
}

TEST(Operation, CompletionBlockRunsBeforeTheQueueLetsGo) {
    auto queue = OperationQueue::make("test.completion");
    std::atomic<int> completions{0};
    for (int i = 0; i < 10; ++i) {
        auto op = BlockOperation::make([] {});
        op->setCompletionBlock([&] { ++completions; });
        queue->addOperation(op);
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(completions, 10);
}

TEST(Operation, BlockOperationRunsAllItsBlocks) {
    auto queue = OperationQueue::make("test.blocks");
    std::atomic<int> ran{0};
    auto op = BlockOperation::make([&] { ++ran; });
    for (int i = 0; i < 5; ++i)
        op->addExecutionBlock([&] { ++ran; });
    // The true makes the call wait for op to finish. The block given to make() and the five added
    // ones come to 6.
    queue->addOperations({op}, true);
    EXPECT_EQ(ran, 6);
    EXPECT_TRUE(op->isFinished());
}

TEST(Operation, AnOperationGoesIntoOneQueueOnce) {
    auto queue = OperationQueue::make("test.once");
    std::atomic<int> ran{0};
    auto op = BlockOperation::make([&] { ++ran; });
    queue->setSuspended(true);
    queue->addOperation(op);
    // Added twice while suspended and once more after it has finished: neither repeat may count it
    // or run it again.
    queue->addOperation(op);
    EXPECT_EQ(queue->operationCount(), 1u);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    queue->addOperation(op);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 1);
}

TEST(Operation, QueueThreadsCarryTheQueueNameAndStackSize) {
    auto queue = OperationQueue::make("com.kzplayer.operationQueue");
    queue->setThreadStackSize(2 * 1024 * 1024);
    std::string name;
    size_t stack = 0;
    queue->addOperations({BlockOperation::make([&] {
                             name = Thread::currentName();
                             stack = Thread::currentStackSize();
                         })},
                         true);
    // Linux keeps 15 characters of a thread name plus the terminating null, so the queue's longer
    // name arrives cut off.
    EXPECT_EQ(name, "com.kzplayer.op");
    EXPECT_GE(stack, 2u * 1024 * 1024);
}

// The thread, name and stack size an operation of `queue` runs with.
struct RanOn {
    pthread_t thread{};
    std::string name;
    size_t stack = 0;
};
RanOn runOne(const std::shared_ptr<OperationQueue>& queue) {
    RanOn ran;
    queue->addOperations({BlockOperation::make([&] {
                             ran.thread = pthread_self();
                             ran.name = Thread::currentName();
                             ran.stack = Thread::currentStackSize();
                         })},
                         true);
    return ran;
}

bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    // The condition is tested before the deadline, so one that already holds succeeds at once.
    // Polling suits state that changes without a signal, such as a thread becoming spare shortly
    // after its operation has finished.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(Operation, AFinishedQueuesThreadServesTheNextQueueOfItsStackSizeUnderItsName) {
    // Stack sizes no other test uses, so that only this test's threads are spare with them.
    constexpr size_t kStack = 3 * 1024 * 1024 + 64 * 1024;
    constexpr size_t kOtherStack = 3 * 1024 * 1024 + 128 * 1024;
    // The queue is a temporary that dies once runOne() has returned, which leaves its thread free
    // to become spare. That may happen a little later, hence the wait for the count.
    RanOn first = runOne([&] {
        auto queue = OperationQueue::make("test.spare.first");
        queue->setThreadStackSize(kStack);
        return queue;
    }());
    ASSERT_TRUE(eventually([&] { return OperationQueue::spareThreadCount(kStack) == 1; }));

    auto other = OperationQueue::make("test.spare.other");
    other->setThreadStackSize(kOtherStack);
    RanOn unrelated = runOne(other);
    EXPECT_FALSE(pthread_equal(unrelated.thread, first.thread)) << "a thread of another stack size was taken";
    // The first thread is still parked here. Its id therefore cannot have passed to a new thread,
    // and the comparison with second below shows that the same live thread was reused.
    EXPECT_EQ(OperationQueue::spareThreadCount(kStack), 1u);

    auto next = OperationQueue::make("test.spare.next");
    next->setThreadStackSize(kStack);
    RanOn second = runOne(next);
    EXPECT_TRUE(pthread_equal(second.thread, first.thread));
    EXPECT_EQ(second.name, "test.spare.next");
    EXPECT_GE(second.stack, kStack);
}

// A spare thread goes back to a queue of the name it served before the most recently idle one
// does: its allocator arena holds what that kind of work freed.
TEST(Operation, ASpareThreadReturnsToAQueueOfTheNameItServed) {
    constexpr size_t kStack = 3 * 1024 * 1024 + 192 * 1024; // only this test's threads
    auto make = [&](const char* name) {
        auto queue = OperationQueue::make(name);
        queue->setThreadStackSize(kStack);
        return queue;
    };
    std::atomic<bool> readerStarted{false}, decoderStarted{false};
    pthread_t reader{}, decoder{};
    auto readerQueue = make("test.role.reader");
    auto decoderQueue = make("test.role.decoder");
    // Both threads at once; the reader's ends last, so that it is the most recently idle.
    decoderQueue->addOperations({BlockOperation::make([&] {
                                    decoder = pthread_self();
                                    decoderStarted = true;
                                    // Stays busy until the reader has started, which forces two
                                    // threads; otherwise the decoder's could finish and be reused
                                    // for the reader.
                                    eventually([&] { return readerStarted.load(); });
                                })},
                                false);
    readerQueue->addOperations({BlockOperation::make([&] {
                                   reader = pthread_self();
                                   readerStarted = true;
                                   // Holds the reader until the decoder's thread is spare, which
                                   // fixes the order in which the two become idle.
                                   eventually([&] { return OperationQueue::spareThreadCount(kStack) == 1; });
                               })},
                               false);
    readerQueue->waitUntilAllOperationsAreFinished();
    decoderQueue->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(eventually([&] { return OperationQueue::spareThreadCount(kStack) == 2; }));
    ASSERT_FALSE(pthread_equal(reader, decoder));

    // Taking the most recently idle thread would give the reader's here, so a match with decoder
    // shows that the name decided.
    RanOn nextDecoder = runOne(make("test.role.decoder"));
    EXPECT_TRUE(pthread_equal(nextDecoder.thread, decoder)) << "the decoder's queue took the reader's thread";
    RanOn nextReader = runOne(make("test.role.reader"));
    EXPECT_TRUE(pthread_equal(nextReader.thread, reader));
}

TEST(Operation, MainOperationQueueRunsOnTheMainThread) {
    std::atomic<int> onMain{0};
    for (int i = 0; i < 3; ++i)
        OperationQueue::main()->addOperation([&] {
            if (MainLoop::isMainThread()) ++onMain;
        });
    // The test itself occupies the main thread, so none of the blocks can have run yet.
    EXPECT_EQ(onMain, 0);
    OperationQueue::main()->waitUntilAllOperationsAreFinished(); // pumps on the main thread
    EXPECT_EQ(onMain, 3);
    EXPECT_EQ(OperationQueue::current(), OperationQueue::main());
}

} // namespace

namespace {

TEST(Operation, StateObserversSeeTheLifecycle) {
    using Key = Operation::Key;
    struct Case {
        const char* name;
        bool cancelFirst;
        std::vector<Key> keys;
    };
    // An operation that runs tells isExecuting twice, on starting and on stopping, and then
    // isFinished. A cancelled one skips both isExecuting events.
    for (const Case& c : {Case{"runs", false, {Key::isExecuting, Key::isExecuting, Key::isFinished}},
                          Case{"cancelled", true, {Key::isCancelled, Key::isFinished}}}) {
        std::atomic<bool> ran{false};
        auto op = BlockOperation::make([&] { ran = true; });
        std::vector<Key> keys;
        std::vector<bool> executingWhenSeen;
        op->onStateChange([&](Operation& o, Key key) {
            keys.push_back(key);
            executingWhenSeen.push_back(o.isExecuting());
        });
        if (c.cancelFirst) op->cancel();
        op->start();
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(ran, !c.cancelFirst) << c.name;
        EXPECT_TRUE(op->isFinished()) << c.name;
        if (!c.cancelFirst) {
            // The flag has already changed when the observer is called: true at the first
            // isExecuting, false at the second, and still false at isFinished.
            EXPECT_EQ(executingWhenSeen, (std::vector<bool>{true, false, false}));
        }
    }
}

TEST(Operation, UnderlyingQueueRunsTheOperations) {
    auto dispatchQueue = DispatchQueue::make("test.underlying");
    auto queue = OperationQueue::make("test.on-underlying");
    queue->setUnderlyingQueue(dispatchQueue);
    std::atomic<int> onIt{0};
    for (int i = 0; i < 5; ++i)
        queue->addOperation([&] {
            // Both must hold: the block is on the dispatch queue, and current() still names the
            // operation queue it was added to.
            if (dispatchQueue->isCurrent() && OperationQueue::current() == queue) ++onIt;
        });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(onIt, 5);
}

TEST(Operation, OverriddenReadinessIsHonouredWhenItChanges) {
    class Gated : public Operation {
    public:
        bool isReady() const override { return open && Operation::isReady(); }
        void openGate() {
            // Set before readinessDidChange(), so that whoever asks isReady() in response sees the
            // open gate. The queue has no other way to learn that open changed.
            open = true;
            readinessDidChange();
        }
        void main() override { ran = true; }
        std::atomic<bool> open{false}, ran{false};
    };
    auto queue = OperationQueue::make("test.gated");
    auto gated = std::make_shared<Gated>();
    queue->addOperation(gated);
    Thread::sleep(0.02);
    EXPECT_FALSE(gated->ran);
    gated->openGate();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(gated->ran);
}

} // namespace
