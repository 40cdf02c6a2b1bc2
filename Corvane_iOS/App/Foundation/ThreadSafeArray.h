#pragma once
// An ordered list that any thread may read and write. Access goes through the instance's own
// concurrent queue ("threadSafeArrayQueue"): reads run synchronously and side by side, writes
// are queued with a barrier and return at once, applied in the order they reach the queue.
// A read issued after a write on the same thread sees that write.
//
// Predicates, transforms and orderings run on the guard queue inside the read: they must not
// call this instance again (a nested read could wait behind a queued write forever).
//
// Callers take an index from one read and write at it later, when other writes may have run:
// a write whose index is out of range by then is ignored, so the array stays intact.

#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

template <class Element>
class ThreadSafeArray : public std::enable_shared_from_this<ThreadSafeArray<Element>> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    using Index = std::ptrdiff_t;

    static std::shared_ptr<ThreadSafeArray> make() { return std::make_shared<ThreadSafeArray>(PrivateKey{}); }
    // One that starts with `elements`: its first read waits on no queued write.
    static std::shared_ptr<ThreadSafeArray> make(std::vector<Element> elements) {
        auto made = make();
        made->array_ = std::move(elements);
        for (const auto& element : made->array_)
            made->indexAdd(element);
        return made;
    }
    explicit ThreadSafeArray(PrivateKey)
        : concurrentQueue_(DispatchQueue::make("threadSafeArrayQueue", DispatchQueue::Attributes::concurrent,
                                               DispatchQoS::unspecified)) {}

    // Reads.
    size_t count() const {
        return read([](const std::vector<Element>& array) { return array.size(); });
    }
    bool isEmpty() const { return count() == 0; }
    std::vector<Element> allElements() const {
        return read([](const std::vector<Element>& array) { return array; });
    }
    std::optional<Element> operator[](Index index) const {
        return read([index](const std::vector<Element>& array) -> std::optional<Element> {
            if (index < 0 || static_cast<size_t>(index) >= array.size()) return std::nullopt;
            return array[static_cast<size_t>(index)];
        });
    }
    std::optional<Element> first(const std::function<bool(const Element&)>& where) const {
        return read([&where](const std::vector<Element>& array) -> std::optional<Element> {
            auto found = std::find_if(array.begin(), array.end(), where);
            if (found == array.end()) return std::nullopt;
            return *found;
        });
    }
    std::optional<Index> firstIndex(const std::function<bool(const Element&)>& where) const {
        return read([&where](const std::vector<Element>& array) -> std::optional<Index> {
            auto found = std::find_if(array.begin(), array.end(), where);
            if (found == array.end()) return std::nullopt;
            return found - array.begin();
        });
    }
    bool contains(const Element& element) const {
        return concurrentQueue_->sync([&] { return has(element); });
    }
    template <class Transform>
    auto compactMap(Transform transform) const
        -> std::vector<typename std::invoke_result_t<Transform, const Element&>::value_type> {
        using Result = typename std::invoke_result_t<Transform, const Element&>::value_type;
        return read([&transform](const std::vector<Element>& array) {
            std::vector<Result> results;
            for (const auto& element : array)
                if (auto result = transform(element)) results.push_back(std::move(*result));
            return results;
        });
    }
    std::vector<Element> sorted(const std::function<bool(const Element&, const Element&)>& by) const {
        return read([&by](const std::vector<Element>& array) {
            auto copy = array;
            std::stable_sort(copy.begin(), copy.end(), by);
            return copy;
        });
    }

    // Writes: queued, never blocking the caller.
    void append(Element element) {
        write([element = std::move(element)](ThreadSafeArray& self) {
            self.array_.push_back(element);
            self.indexAdd(element);
        });
    }
    void append(std::vector<Element> elements) {
        write([elements = std::move(elements)](ThreadSafeArray& self) {
            self.array_.insert(self.array_.end(), elements.begin(), elements.end());
            for (const auto& element : elements)
                self.indexAdd(element);
        });
    }
    // Appends unless an equal element is there, in one step with the test: of two callers
    // with the same element, exactly one gets true.
    bool appendIfAbsent(const Element& element) {
        return concurrentQueue_->syncBarrier([&] {
            if (has(element)) return false;
            array_.push_back(element);
            indexAdd(element);
            return true;
        });
    }
    void insert(Element element, Index at) {
        write([element = std::move(element), at](ThreadSafeArray& self) {
            if (at < 0 || static_cast<size_t>(at) > self.array_.size()) return;
            self.array_.insert(self.array_.begin() + at, element);
            self.indexAdd(element);
        });
    }
    void set(Index index, Element element) {
        write([element = std::move(element), index](ThreadSafeArray& self) {
            if (index < 0 || static_cast<size_t>(index) >= self.array_.size()) return;
            auto& slot = self.array_[static_cast<size_t>(index)];
            self.indexDrop(slot);
            slot = element;
            self.indexAdd(slot);
        });
    }
    void removeAt(Index at) {
        write([at](ThreadSafeArray& self) {
            if (at < 0 || static_cast<size_t>(at) >= self.array_.size()) return;
            self.indexDrop(self.array_[static_cast<size_t>(at)]);
            self.array_.erase(self.array_.begin() + at);
        });
    }
    void remove(const Element& element) {
        write([element](ThreadSafeArray& self) {
            if (!self.has(element)) return;
            auto& array = self.array_;
            array.erase(std::stable_partition(array.begin(), array.end(),
                                              [&](const Element& e) { return !(e == element); }),
                        array.end());
            if constexpr (kIndexed) self.counts_.erase(element);
        });
    }
    void removeAll() {
        write([](ThreadSafeArray& self) {
            std::vector<Element>().swap(self.array_);
            if constexpr (kIndexed) decltype(self.counts_)().swap(self.counts_);
        });
    }
    // Every element, leaving the array empty, in one barrier step: nothing appended meanwhile
    // is lost, and it returns once taken.
    std::vector<Element> takeAll() {
        return concurrentQueue_->syncBarrier([this] {
            std::vector<Element> taken;
            taken.swap(array_);
            if constexpr (kIndexed) decltype(counts_)().swap(counts_);
            return taken;
        });
    }

    const std::shared_ptr<DispatchQueue>& concurrentQueue() const { return concurrentQueue_; }

private:
    // Hashable elements are counted beside the array, so that a membership test does not
    // walk it: a list that grows by one test-and-append per element stays linear overall.
    static constexpr bool kIndexed = requires(const Element& e) {
        { std::hash<Element>{}(e) } -> std::convertible_to<size_t>;
    };
    struct NoIndex {};
    using Counts = std::conditional_t<kIndexed, std::unordered_map<Element, size_t>, NoIndex>;

    // On the guard queue, inside a read or a barrier.
    bool has(const Element& element) const {
        if constexpr (kIndexed)
            return counts_.count(element) != 0;
        else
            return std::find(array_.begin(), array_.end(), element) != array_.end();
    }
    void indexAdd(const Element& element) {
        if constexpr (kIndexed) ++counts_[element];
    }
    void indexDrop(const Element& element) {
        if constexpr (kIndexed) {
            auto found = counts_.find(element);
            if (found != counts_.end() && --found->second == 0) counts_.erase(found);
        }
    }

    template <class Body> auto read(Body body) const {
        return concurrentQueue_->sync([&] { return body(array_); });
    }
    void write(std::function<void(ThreadSafeArray&)> change) {
        std::weak_ptr<ThreadSafeArray> weak = this->weak_from_this();
        concurrentQueue_->asyncBarrier([weak, change = std::move(change)] {
            if (auto self = weak.lock()) change(*self);
        });
    }

    std::vector<Element> array_;
    [[no_unique_address]] Counts counts_;
    std::shared_ptr<DispatchQueue> concurrentQueue_;
};
