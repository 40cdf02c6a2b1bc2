#pragma once
// A dictionary guarded by a concurrent queue: reads are synchronous blocks and may run side by
// side; a write is an asynchronous barrier block and returns at once. A read issued after a
// write call returned sees it. Never call from a block on the guard queue.

#include "Platform/Dispatch/DispatchQueue.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class Value>
class ThreadSafeDictionary : public std::enable_shared_from_this<ThreadSafeDictionary<Key, Value>> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // Positions run from startIndex() to endIndex(); one is valid only until the next write.
    using Index = size_t;
    using Element = std::pair<Key, Value>;

    static std::shared_ptr<ThreadSafeDictionary> make(const std::string& label = "safe_dict") {
        return std::make_shared<ThreadSafeDictionary>(PrivateKey{}, label);
    }
    ThreadSafeDictionary(PrivateKey, const std::string& label)
        : concurrentQueue_(
              DispatchQueue::make(label, DispatchQueue::Attributes::concurrent, DispatchQoS::unspecified)) {}

    std::optional<Value> get(const Key& key) const {
        return concurrentQueue_->sync([&]() -> std::optional<Value> {
            auto it = dictionary_.find(key);
            if (it == dictionary_.end()) return std::nullopt;
            return it->second;
        });
    }

    // No value removes the key. Dropped when the dictionary is gone before the write runs.
    void set(const Key& key, std::optional<Value> value) {
        std::weak_ptr<ThreadSafeDictionary> weak = this->weak_from_this();
        concurrentQueue_->asyncBarrier([weak, key, value = std::move(value)] {
            auto self = weak.lock();
            if (!self) return;
            if (value) {
                self->dictionary_[key] = *value;
            } else {
                self->dictionary_.erase(key);
            }
        });
    }

    Index startIndex() const { return 0; }
    Index endIndex() const {
        return concurrentQueue_->sync([&] { return dictionary_.size(); });
    }
    Index index(Index after) const { return after + 1; }
    std::optional<Element> element(Index at) const {
        return concurrentQueue_->sync([&]() -> std::optional<Element> {
            if (at >= dictionary_.size()) return std::nullopt;
            auto it = dictionary_.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(at));
            return Element(it->first, it->second);
        });
    }
    size_t count() const { return endIndex(); }
    bool isEmpty() const { return count() == 0; }

    const std::shared_ptr<DispatchQueue>& concurrentQueue() const { return concurrentQueue_; }

private:
    std::unordered_map<Key, Value> dictionary_;
    std::shared_ptr<DispatchQueue> concurrentQueue_;
};
