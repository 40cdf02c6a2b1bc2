#pragma once
// The threads behind every queue except the main one. Jobs start most urgent QoS first.
//
// Width follows the machine; a pool thread that blocks in a Dispatch wait (sync, semaphore,
// group) hands its place to a new thread, and if queued jobs make no progress for a moment
// (a job blocked elsewhere: I/O, a foreign lock) one more thread is added, so blocked work
// cannot starve the rest. Threads above the width leave after a while idle.

#include "Platform/Dispatch/DispatchQueue.h"

#include <functional>

class WorkerPool {
public:
    static WorkerPool& shared();
    void submit(std::function<void()> job, DispatchQoS qos);
    // Threads alive now, busy or idle (for tests that must outnumber them).
    size_t threadCount() const;

    // Marks the calling thread as blocked for its lifetime (no effect off pool threads).
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        bool active_;
    };

    struct State;
    WorkerPool();

private:
    State* state_;
};
