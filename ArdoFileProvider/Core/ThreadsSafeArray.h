#pragma once
// An array guarded by a concurrent queue: whole reads run synchronously,
// appends are asynchronous barrier blocks that always land (they keep the
// storage alive). Never call it from a block already on its own queue.

#include "Platform/Dispatch/DispatchQueue.h"

#include <memory>
#include <vector>

template <class Element> class ThreadsSafeArray {
public:
    ThreadsSafeArray()
        : storage_(std::make_shared<std::vector<Element>>()),
          concurrentQueue_(DispatchQueue::make("thread_safe_array", DispatchQueue::Attributes::concurrent)) {}
    ThreadsSafeArray(const ThreadsSafeArray&) = delete;
    ThreadsSafeArray& operator=(const ThreadsSafeArray&) = delete;

    void append(Element element) {
        auto storage = storage_;
        concurrentQueue_->asyncBarrier(
            [storage, element = std::move(element)]() mutable { storage->push_back(std::move(element)); });
    }
    // A copy of the contents.
    std::vector<Element> array() const {
        return concurrentQueue_->sync([&] { return *storage_; });
    }
    size_t count() const {
        return concurrentQueue_->sync([&] { return storage_->size(); });
    }

private:
    std::shared_ptr<std::vector<Element>> storage_;
    std::shared_ptr<DispatchQueue> concurrentQueue_;
};
