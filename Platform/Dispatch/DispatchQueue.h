#pragma once
// Serial and concurrent queues over one shared worker pool, and the main queue.
//
// The main queue has no thread of its own: the host loop drains it (MainLoop: the SDL loop in
// the app, MainLoop::runUntil in tests). Work submitted to a queue keeps the queue alive until
// it ran. Global queues are concurrent and ignore barriers, as on the platform.

#include "Platform/Dispatch/DispatchWorkItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

class DispatchGroup;

// Ordered from least to most urgent; the pool starts more urgent work first.
enum class DispatchQoS { background, utility, defaultQoS, userInitiated, userInteractive, unspecified };
using QualityOfService = DispatchQoS;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    using QoS = DispatchQoS;
    enum class Attributes { serial, concurrent };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(QoS qos = QoS::defaultQoS);
    static std::shared_ptr<DispatchQueue> make(std::string label, Attributes attributes = Attributes::serial,
                                               QoS qos = QoS::defaultQoS);
    DispatchQueue(PrivateKey, std::string label, int kind, QoS qos); // through main/global/make
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void async(std::function<void()> block);
    void async(std::shared_ptr<DispatchWorkItem> item);
    // Enters `group` now and leaves it when the block has run.
    void async(const std::shared_ptr<DispatchGroup>& group, std::function<void()> block);
    // On a concurrent queue the block runs alone: after everything submitted before it and
    // before anything submitted after it. On a serial or global queue it is a plain async.
    void asyncBarrier(std::function<void()> block);

    // Runs the block and returns its result once it has run. Off the main queue the block runs
    // on the calling thread, in the queue's order. sync onto the main queue from the main
    // thread runs inline; from another thread it runs on the main thread at its next pump.
    // sync onto a serial queue this thread is already running on would deadlock: it aborts
    // with a message instead.
    template <class F> auto sync(F&& block) -> std::invoke_result_t<F&> {
        return syncReturning(std::forward<F>(block), false);
    }
    void sync(const std::shared_ptr<DispatchWorkItem>& item);
    template <class F> auto syncBarrier(F&& block) -> std::invoke_result_t<F&> {
        return syncReturning(std::forward<F>(block), true);
    }

    // Runs the block `seconds` from now on Clock::current(). The returned item cancels it.
    std::shared_ptr<DispatchWorkItem> asyncAfter(double seconds, std::function<void()> block);
    void asyncAfter(double seconds, std::shared_ptr<DispatchWorkItem> item);
    // Same, with an absolute deadline on Clock::current().
    void asyncAt(double clockTime, std::shared_ptr<DispatchWorkItem> item);

    // Calls `body` for every index in [0, iterations) in parallel on the pool, the calling
    // thread taking part, and returns when all calls returned.
    static void concurrentPerform(size_t iterations, const std::function<void(size_t)>& body);

    // Suspension is counted; a suspended queue starts nothing new (running blocks finish).
    void suspend();
    void resume();

    const std::string& label() const;
    QoS qos() const;
    bool isConcurrent() const;
    bool isMain() const;

    static bool isMainThread();
    // True while the calling thread runs work of this queue (also from inside a sync onto
    // another queue). The main queue is current on the main thread.
    bool isCurrent() const;

    struct Impl;

private:
    void syncBlock(const std::function<void()>& block, bool barrier);

    template <class F> auto syncReturning(F&& block, bool barrier) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            syncBlock([&] { block(); }, barrier);
        } else {
            std::optional<R> result;
            syncBlock([&] { result.emplace(block()); }, barrier);
            return std::move(*result);
        }
    }

    std::unique_ptr<Impl> impl_;
};

// Checks in every build which queue the caller runs on; a failure aborts with the labels.
// dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
struct DispatchPredicate {
    enum class Kind { onQueue, onQueueAsBarrier, notOnQueue };
    Kind kind;
    std::shared_ptr<DispatchQueue> queue;
    static DispatchPredicate onQueue(std::shared_ptr<DispatchQueue> q) {
        return {Kind::onQueue, std::move(q)};
    }
    static DispatchPredicate onQueueAsBarrier(std::shared_ptr<DispatchQueue> q) {
        return {Kind::onQueueAsBarrier, std::move(q)};
    }
    static DispatchPredicate notOnQueue(std::shared_ptr<DispatchQueue> q) {
        return {Kind::notOnQueue, std::move(q)};
    }
};
void dispatchPrecondition(const DispatchPredicate& predicate);
