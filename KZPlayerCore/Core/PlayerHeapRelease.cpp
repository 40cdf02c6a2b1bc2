#include "KZPlayerCore/Core/PlayerHeapRelease.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <cstdint>
#include <malloc.h>
#include <mutex>

namespace {

// Long enough that the next file of a list or a reopened one starts on warm memory: a trim
// that runs while a start does costs it some 30 ms (its heap faulted in again, and the trim's
// page releases stall the new item's threads on every core), against 35 ms for the whole start.
constexpr double kIdleRelease = 5.0;

struct State {
    std::mutex mutex;
    int users = 0;
    uint64_t generation = 0; // bumped whenever a user comes or goes
    bool trimPending = false; // a trim after a start is queued
    std::function<void()> action;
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
        if (state().users > 0) return;
    }
    DispatchQueue::global(DispatchQoS::background)->asyncAfter(kIdleRelease, [generation] {
        std::function<void()> action;
        {
            std::lock_guard lock(state().mutex);
            if (state().users > 0 || state().generation != generation) return;
            action = state().action;
        }
        if (action)
            action();
        else
            trimHeap();
    });
}

void started() {
    {
        std::lock_guard lock(state().mutex);
        // One trim at a time: items starting meanwhile find their leftovers in its walk.
        if (state().trimPending) return;
        state().trimPending = true;
    }
    DispatchQueue::global(DispatchQoS::background)->async([] {
        std::function<void()> action;
        {
            std::lock_guard lock(state().mutex);
            state().trimPending = false;
            action = state().action;
        }
        if (action)
            action();
        else
            trimHeap();
    });
}

void setReleaseActionForTesting(std::function<void()> action) {
    std::lock_guard lock(state().mutex);
    state().action = std::move(action);
}

} // namespace PlayerHeapRelease
