// Waiting for a provider's completion in tests: the first call fills the slot, later ones are
// counted, so that a second completion shows up as a fault.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

template <class T> class Outcome {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        if (++calls_ > 1) return;
        value_ = std::move(value);
        changed_.notify_all();
    }
    // Waits (real time) for the first call; a failure when none comes within `seconds`.
    T wait(double seconds = 60) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                               [&] { return value_.has_value(); })) {
            ADD_FAILURE() << "no completion within " << seconds << " s";
            return T{};
        }
        return *value_;
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
    int calls_ = 0;
};
