#pragma once
// Asynchronous tasks: a body that runs on the shared worker threads and whose result can be
// awaited, and the bridge from a call that reports through a completion handler to a value that
// the calling task awaits.
//
// Awaiting blocks the awaiting thread. On a worker thread that wait counts as blocked, so the
// pool hands its place to another thread and awaited work cannot starve. Never await on the
// main queue: its loop would stop.

#include "Platform/Dispatch/DispatchQueue.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace TaskRuntime {
// Runs the job on the worker threads at the given quality of service.
void start(std::function<void()> job, DispatchQoS qos);
// Runs `wait` (a blocking wait) marked as blocked when called on a worker thread.
void blockingWait(const std::function<void()>& wait);
} // namespace TaskRuntime

template <class T> class Task {
public:
    // Starts `body` now; the task's value is what it returns.
    static Task detached(std::function<T()> body, DispatchQoS qos = DispatchQoS::defaultQoS) {
        auto promise = std::make_shared<std::promise<T>>();
        Task task(promise->get_future().share());
        TaskRuntime::start(
            [promise, body = std::move(body)]() mutable {
                if constexpr (std::is_void_v<T>) {
                    body();
                    promise->set_value();
                } else {
                    promise->set_value(body());
                }
            },
            qos);
        return task;
    }

    // Waits for the body to return; any number of callers may wait.
    T value() const {
        TaskRuntime::blockingWait([&] { future_.wait(); });
        return future_.get();
    }
    // Waits at most `seconds` (real time); true when the body has returned.
    bool waitFor(double seconds) const {
        bool done = false;
        TaskRuntime::blockingWait([&] {
            done = future_.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
        });
        return done;
    }
    bool isFinished() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    explicit Task(std::shared_future<T> future) : future_(std::move(future)) {}
    std::shared_future<T> future_;
};

// Calls `start` with a resume function and waits until that is called; gives the value it was
// called with. Only the first call counts: a completion that comes twice cannot resume twice.
template <class T> T awaitCompletion(const std::function<void(std::function<void(T)>)>& start) {
    struct Resume {
        std::once_flag once;
        std::promise<T> promise;
    };
    auto resume = std::make_shared<Resume>();
    auto future = resume->promise.get_future();
    start([resume](T value) {
        std::call_once(resume->once, [&] { resume->promise.set_value(std::move(value)); });
    });
    TaskRuntime::blockingWait([&] { future.wait(); });
    return future.get();
}
