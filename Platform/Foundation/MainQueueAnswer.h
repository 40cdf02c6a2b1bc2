#pragma once
// An answer a main-queue task waits for while the host loop keeps running (a prompt's choice, a
// file read on another queue). The first answer goes to the waiting continuation, once, on the
// main queue; later answers are dropped. Any thread may answer.

#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>
#include <functional>
#include <memory>

template <class T> class MainQueueAnswer {
public:
    static std::shared_ptr<MainQueueAnswer> make(std::function<void(T)> continuation) {
        return std::shared_ptr<MainQueueAnswer>(new MainQueueAnswer(std::move(continuation)));
    }

    // True for the answer that was taken.
    bool answer(T value) {
        if (answered_.exchange(true)) return false;
        DispatchQueue::main()->async(
            [continuation = std::move(continuation_), value = std::move(value)]() mutable {
                continuation(std::move(value));
            });
        return true;
    }
    bool isAnswered() const { return answered_.load(); }

private:
    explicit MainQueueAnswer(std::function<void(T)> continuation) : continuation_(std::move(continuation)) {}
    std::function<void(T)> continuation_;
    std::atomic<bool> answered_{false};
};
