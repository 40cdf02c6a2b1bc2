// Collects the calls of one completion handler, so a test can wait for the first and then
// check that no second one came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

template <class T> class Await {
public:
    // A handler that records its argument.
    auto handler() {
        return [this](T value) {
            std::lock_guard lock(mutex_);
            if (!value_) value_.emplace(std::move(value));
            ++calls_;
            changed_.notify_all();
        };
    }
    // The first value, or none when nothing came in time.
    std::optional<T> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return calls_ > 0; });
        return value_;
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
    int calls_ = 0;
};
