#pragma once
// The engine module's lock: a plain non-recursive mutex. A closure run under withLock must not
// take the same lock again.

#include <memory>
#include <mutex>
#include <utility>

class Lock {
public:
    template <class F> decltype(auto) withLock(F&& body) {
        std::lock_guard guard(*mutex_);
        return std::forward<F>(body)();
    }

private:
    // Apart from the object, so that a Lock can move with its owner.
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

// A value that is only read and changed under its own lock.
template <class T> class Atomic {
public:
    Atomic() = default;
    explicit Atomic(T value) : value_(std::move(value)) {}

    // Runs `body(T&)` under the lock and returns its result.
    template <class F> decltype(auto) withLock(F&& body) {
        return lock_.withLock([&]() -> decltype(auto) { return std::forward<F>(body)(value_); });
    }

private:
    Lock lock_;
    T value_{};
};
