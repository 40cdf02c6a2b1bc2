#pragma once
// Where a lower layer keeps what it asks of a higher one: the higher service hands its value
// (lookups, a callback) over when it is made, and the lower layer reads it on every use, seeing
// none before. Set and read on any thread; a reader keeps the value it got alive.

#include <memory>
#include <mutex>

template <typename Value>
class ServiceSlot {
public:
    void set(Value value) {
        auto installed = std::make_shared<const Value>(std::move(value));
        std::lock_guard lock(mutex_);
        value_ = std::move(installed);
    }
    std::shared_ptr<const Value> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Value> value_;
};
