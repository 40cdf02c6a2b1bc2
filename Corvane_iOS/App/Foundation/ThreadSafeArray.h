#pragma once
// An array guarded like ThreadSafeDictionary: reads are synchronous blocks on its own
// concurrent queue "threadSafeArrayQueue", writes asynchronous barrier blocks. Never call
// from a block on the guard queue.

#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

template <class Element>
class ThreadSafeArray : public std::enable_shared_from_this<ThreadSafeArray<Element>> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static std::shared_ptr<ThreadSafeArray> make() { return std::make_shared<ThreadSafeArray>(PrivateKey{}); }
    explicit ThreadSafeArray(PrivateKey)
        : concurrentQueue_(DispatchQueue::make("threadSafeArrayQueue", DispatchQueue::Attributes::concurrent,
                                               DispatchQoS::unspecified)) {}

    void append(Element element) {
        write([element = std::move(element)](std::vector<Element>& array) { array.push_back(element); });
    }
    void removeAll() {
        write([](std::vector<Element>& array) { array.clear(); });
    }
    void removeAll(std::function<bool(const Element&)> where) {
        write([where = std::move(where)](std::vector<Element>& array) {
            array.erase(std::remove_if(array.begin(), array.end(), where), array.end());
        });
    }
    std::vector<Element> all() const {
        return concurrentQueue_->sync([&] { return array_; });
    }
    size_t count() const {
        return concurrentQueue_->sync([&] { return array_.size(); });
    }
    bool isEmpty() const { return count() == 0; }
    bool contains(const Element& element) const {
        return concurrentQueue_->sync(
            [&] { return std::find(array_.begin(), array_.end(), element) != array_.end(); });
    }

    const std::shared_ptr<DispatchQueue>& concurrentQueue() const { return concurrentQueue_; }

private:
    void write(std::function<void(std::vector<Element>&)> change) {
        std::weak_ptr<ThreadSafeArray> weak = this->weak_from_this();
        concurrentQueue_->asyncBarrier([weak, change = std::move(change)] {
            if (auto self = weak.lock()) change(self->array_);
        });
    }

    std::vector<Element> array_;
    std::shared_ptr<DispatchQueue> concurrentQueue_;
};
