#include "KZPlayerCore/Core/PlayerHeapRelease.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <cstdint>
#include <malloc.h>
#include <memory>
#include <mutex>

namespace {

// Long enough that the next file of a list or a reopened one starts on warm memory: a trim
// that runs while a start does costs it some 30 ms (its heap faulted in again, and the trim's
// page releases stall the new item's threads on every core), against 35 ms for the whole start.
constexpr double kIdleRelease = 5.0;

struct State {
    std::mutex mutex;
    int users = 0;
    uint64_t generation = 0;  // bumped whenever a user comes or goes
    int startingItems = 0;    // open items that have not started yet
    int startedItems = 0;     // open items that have started
    bool trimPending = false; // a trim after a start is queued
    std::function<void()> action;
    // Serial: one walk over the arenas at a time.
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::make(
        "com.kzplayer.heapRelease", DispatchQueue::Attributes::serial, DispatchQoS::background);
};

// Never destroyed: decoders may close on threads still running at exit.
State& state() {
    static auto* shared = new State;
    return *shared;
}

void trimHeap() {
    // Under a sanitizer's allocator glibc's arenas hold nothing, and its trim of them has crashed.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
}

void runRelease(std::function<void()> action) {
    if (action)
        action();
    else
        trimHeap();
}

// Queues a release now; the caller holds the state's lock.
void queueRelease() {
    // One at a time: items starting or decoders closing meanwhile find their leftovers in its walk.
    if (state().trimPending) return;
    state().trimPending = true;
    state().queue->async([] {
        std::function<void()> action;
        {
            std::lock_guard lock(state().mutex);
            state().trimPending = false;
            action = state().action;
        }
        runRelease(std::move(action));
    });
}

} // namespace

namespace PlayerHeapRelease {

void retain() {
    std::lock_guard lock(state().mutex);
    ++state().users;
    ++state().generation;
}

void release() {
    uint64_t generation;
    {
        std::lock_guard lock(state().mutex);
        if (state().users > 0) --state().users;
        generation = ++state().generation;
        if (state().users > 0) {
            // An earlier item's decoder closed while a started item plays and none starts.
            if (state().startedItems > 0 && state().startingItems == 0) queueRelease();
            return;
        }
    }
    state().queue->asyncAfter(kIdleRelease, [generation] {
        std::function<void()> action;
        {
            std::lock_guard lock(state().mutex);
            if (state().users > 0 || state().generation != generation) return;
            action = state().action;
        }
        runRelease(std::move(action));
    });
}

void itemOpened() {
    retain();
    std::lock_guard lock(state().mutex);
    ++state().startingItems;
}

void started() {
    std::lock_guard lock(state().mutex);
    --state().startingItems;
    ++state().startedItems;
    queueRelease();
}

void itemClosing(bool started) {
    std::lock_guard lock(state().mutex);
    if (started)
        --state().startedItems;
    else
        --state().startingItems;
}

void itemClosed() {
    release();
}

void setReleaseActionForTesting(std::function<void()> action) {
    std::lock_guard lock(state().mutex);
    state().action = std::move(action);
}

void waitForQueuedReleasesForTesting() {
    state().queue->sync([] {});
}

} // namespace PlayerHeapRelease
