#pragma once
// Timing and waiting helpers the provider benchmarks share.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bench {

inline double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Starts an operation that reports success once, and waits for that report.
template <class Start> bool waitFor(Start start) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, ok = false;
    start([&](bool success) {
        std::lock_guard lock(mutex);
        done = true;
        ok = success;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done; });
    return ok;
}

} // namespace bench
