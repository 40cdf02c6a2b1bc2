#pragma once
// An observable value. A subscriber gets the current value when it subscribes and then the
// new value of every assignment, equal values included, on the assigning thread. As with the
// platform, subscribers hear of an assignment before the value is stored, so a subscriber that
// reads the property back during the callback still sees the old value.
// Thread-safe: reads and writes are whole-value; callbacks run outside the value lock.

#include "Platform/Combine/PassthroughSubject.h"

#include <mutex>
#include <utility>

template <class T>
class Published {
public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        // Serialises assignments so subscribers see them in the order they are stored.
        std::lock_guard order(assignMutex_);
        subject_.send(value);
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Read-modify-write as one assignment.
    template <class Fn>
    void modify(Fn&& fn) {
        std::lock_guard order(assignMutex_);
        T copy = get();
        fn(copy);
        subject_.send(copy);
        std::lock_guard lock(mutex_);
        value_ = std::move(copy);
    }

    [[nodiscard]] AnyCancellable sink(std::function<void(const T&)> fn) const {
        // Under the assignment lock, so no assignment falls between the first value and the
        // subscription.
        std::lock_guard order(assignMutex_);
        fn(get());
        return subject_.sink(std::move(fn));
    }
    // Only the assignments from now on, without the current value.
    [[nodiscard]] AnyCancellable sinkChanges(std::function<void(const T&)> fn) const {
        return subject_.sink(std::move(fn));
    }

private:
    mutable std::mutex mutex_;
    mutable std::recursive_mutex assignMutex_;
    T value_{};
    PassthroughSubject<T> subject_;
};
