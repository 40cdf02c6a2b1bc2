#pragma once
// A dictionary guarded by a concurrent queue: reads run synchronously and may
// overlap; writes are asynchronous barrier blocks that run alone, in order.
// A read made after a write on the same thread sees it. Never call it from a
// block already running on its own queue.

#include "Platform/Dispatch/DispatchQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

template <class Key, class Value> class ThreadsSafeDict {
public:
    ThreadsSafeDict()
        : state_(std::make_shared<State>()),
          concurrentQueue_(DispatchQueue::make("thread_safe_dict", DispatchQueue::Attributes::concurrent)) {}
    ThreadsSafeDict(const ThreadsSafeDict&) = delete;
    ThreadsSafeDict& operator=(const ThreadsSafeDict&) = delete;

    std::optional<Value> value(const Key& key) const {
        return concurrentQueue_->sync([&]() -> std::optional<Value> {
            auto it = state_->dictionary.find(key);
            if (it == state_->dictionary.end()) return std::nullopt;
            return it->second;
        });
    }
    std::optional<Value> operator[](const Key& key) const { return value(key); }

    // An absent value removes the key. A write still queued when the
    // container is released is dropped.
    void set(const Key& key, std::optional<Value> value) {
        std::weak_ptr<State> weak = state_;
        concurrentQueue_->asyncBarrier([weak, key, value = std::move(value)]() mutable {
            auto state = weak.lock();
            if (!state) return;
            if (value)
                state->dictionary.insert_or_assign(key, std::move(*value));
            else
                state->dictionary.erase(key);
        });
    }

    // Read, change and store as one barrier block: concurrent changes of the
    // same key are never lost. Returns once the change is stored.
    void modify(const Key& key, const std::function<void(std::optional<Value>&)>& change) {
        concurrentQueue_->syncBarrier([&] {
            std::optional<Value> current;
            auto it = state_->dictionary.find(key);
            if (it != state_->dictionary.end()) current = it->second;
            change(current);
            if (current)
                state_->dictionary.insert_or_assign(key, std::move(*current));
            else
                state_->dictionary.erase(key);
        });
    }

    size_t count() const {
        return concurrentQueue_->sync([&] { return state_->dictionary.size(); });
    }
    bool isEmpty() const { return count() == 0; }
    // A copy of the contents, to iterate.
    std::unordered_map<Key, Value> dictionary() const {
        return concurrentQueue_->sync([&] { return state_->dictionary; });
    }
    const std::shared_ptr<DispatchQueue>& concurrentQueue() const { return concurrentQueue_; }

private:
    struct State {
        std::unordered_map<Key, Value> dictionary;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<DispatchQueue> concurrentQueue_;
};
