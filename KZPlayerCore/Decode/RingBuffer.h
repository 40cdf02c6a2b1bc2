#pragma once
// The bounded, thread-safe queue of the pipeline: packets waiting for a decoder and decoded
// frames waiting for an output. Its capacity is a power of two; slots are addressed by running
// indices masked with capacity - 1. A ring can keep its items ordered by time stamp, grow when
// full instead of blocking the writer, let a reader wait for an item and a writer wait for room.
//
// Every operation but the plain accessors takes the ring's own lock; any thread may call any
// of them. Items are shared (the ring holds a reference until the item is taken).

#include "KZPlayerCore/Decode/QueuableItem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

template <class T> class RingBuffer {
public:
    using Item = std::shared_ptr<T>;

    // Capacity: the smallest power of two not below `initialCapacity` (0 and 1 give 1).
    RingBuffer(size_t initialCapacity, bool sorted, bool expanding) : expands_(expanding), sorted_(sorted) {
        uint64_t capacity = 1;
        while (capacity < initialCapacity)
            capacity <<= 1;
        maxCount_ = static_cast<int64_t>(capacity);
        mask_ = capacity - 1;
        buffer_.resize(capacity);
    }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    int64_t count() const {
        std::lock_guard lock(mutex_);
        return static_cast<int64_t>(write_ - read_);
    }
    int64_t maxCount() const {
        std::lock_guard lock(mutex_);
        return maxCount_;
    }
    float fps() const { return fps_.load(); }
    void setFps(float value) { fps_.store(value); }

    // Stores one item (dropped after shutdown). A full ring grows when it expands; otherwise
    // the writer waits until a reader has taken half of it, or the ring is flushed.
    void push(Item item) { pushUnlessFlushedSince(std::move(item), std::nullopt); }

    // As push(), but the item is dropped when the ring was flushed after `flushes` was read
    // (flushCount()): an item made before a seek's flush must not land in the emptied ring.
    void pushUnlessFlushedSince(Item item, std::optional<uint64_t> flushes) {
        std::unique_lock lock(mutex_);
        if (destroyed_) return;
        if (flushes && *flushes != flushCount_) return;
        uint64_t index = write_;
        buffer_[index & mask_] = std::move(item);
        if (sorted_) {
            while (index > read_) {
                auto& previous = buffer_[(index - 1) & mask_];
                auto& current = buffer_[index & mask_];
                if (!previous || !current || previous->timestamp() <= current->timestamp()) break;
                std::swap(previous, current);
                --index;
            }
        }
        ++write_;
        int64_t held = static_cast<int64_t>(write_ - read_);
        // Wake a waiting reader when the ring stops being empty, also for a ring of one slot
        // that is full at once.
        if (held == 1) notEmpty_.notify_one();
        if (held >= maxCount_) {
            if (expands_) {
                grow();
            } else {
                // The item is stored; wait (re-checking after every wake-up) until there is room
                // for the next one, so a spurious wake-up never lets the writer overwrite the head.
                ++waitingWriters_;
                notFull_.wait(lock,
                              [&] { return destroyed_ || static_cast<int64_t>(write_ - read_) < maxCount_; });
                --waitingWriters_;
            }
        }
    }

    // Takes the next item. With `wait`, an empty ring is waited on once (a push, flush or
    // shutdown wakes it). A predicate that rejects (item, count) leaves the item in place.
    // `flushCountAtPop` receives how often the ring had been flushed when the item was taken,
    // so a caller can tell an item taken before a flush from one pushed after it.
    Item pop(bool wait = false, const std::function<bool(const T&, int64_t)>& where = {},
             uint64_t* flushCountAtPop = nullptr) {
        std::unique_lock lock(mutex_);
        if (flushCountAtPop) *flushCountAtPop = flushCount_;
        if (destroyed_) return nullptr;
        if (write_ == read_) {
            if (!wait) return nullptr;
            // A wake-up sent while nobody waited yet is not lost.
            if (!pendingWake_) {
                ++waitingReaders_;
                notEmpty_.wait(lock);
                --waitingReaders_;
            }
            pendingWake_ = false;
            if (flushCountAtPop) *flushCountAtPop = flushCount_;
            if (destroyed_ || write_ == read_) return nullptr;
        }
        auto& slot = buffer_[read_ & mask_];
        if (!slot) return nullptr;
        if (where && !where(*slot, static_cast<int64_t>(write_ - read_))) return nullptr;
        Item item = std::move(slot);
        slot.reset();
        ++read_;
        if (static_cast<int64_t>(write_ - read_) == maxCount_ / 2) notFull_.notify_one();
        return item;
    }

    // Takes out, in order, every held item the predicate accepts; those it rejects stay in
    // their slots (the ones before an accepted item are passed over by later pops).
    std::vector<Item> search(const std::function<bool(const T&)>& where) {
        std::lock_guard lock(mutex_);
        std::vector<Item> found;
        for (uint64_t i = read_; i < write_; ++i) {
            auto& slot = buffer_[i & mask_];
            if (!slot) break;
            if (where(*slot)) {
                found.push_back(std::move(slot));
                slot.reset();
                read_ = i + 1;
            }
        }
        if (!found.empty() && static_cast<int64_t>(write_ - read_) <= maxCount_ / 2) notFull_.notify_all();
        return found;
    }

    // Drops every item and wakes every waiter.
    void flush() {
        std::lock_guard lock(mutex_);
        flushLocked();
    }

    // Wakes a reader waiting on the empty ring (or the next one to wait) without an item: it
    // gets nothing and looks again at what it waits for (the end of a stream).
    void wakeReaders() {
        std::lock_guard lock(mutex_);
        pendingWake_ = true;
        notEmpty_.notify_all();
    }

    // How many readers wait on the empty ring and writers on the full one now: lets a caller
    // (a test, a diagnosis) act once a thread is known to be blocked, not after a guessed delay.
    int waitingReaders() const {
        std::lock_guard lock(mutex_);
        return waitingReaders_;
    }
    int waitingWriters() const {
        std::lock_guard lock(mutex_);
        return waitingWriters_;
    }

    // How often the ring was flushed.
    uint64_t flushCount() const {
        std::lock_guard lock(mutex_);
        return flushCount_;
    }

    // Pushes are ignored from now on; pops give nothing.
    void shutdown() {
        std::lock_guard lock(mutex_);
        destroyed_ = true;
        flushLocked();
    }

    // Direct access to the slots under the lock, for the packet cache's search and seek.
    class Slots {
    public:
        uint64_t read() const { return ring_.read_; }
        uint64_t write() const { return ring_.write_; }
        // The item of a running index, or null for an empty slot.
        const Item& at(uint64_t runningIndex) const { return ring_.buffer_[runningIndex & ring_.mask_]; }
        // Moves the read index without waking anyone.
        void setRead(uint64_t runningIndex) { ring_.read_ = runningIndex; }

    private:
        friend class RingBuffer;
        explicit Slots(RingBuffer& ring) : ring_(ring) {}
        RingBuffer& ring_;
    };
    template <class Fn> auto withSlots(Fn&& fn) {
        std::lock_guard lock(mutex_);
        Slots slots(*this);
        return fn(slots);
    }

private:
    void grow() {
        uint64_t oldCapacity = static_cast<uint64_t>(maxCount_);
        std::vector<Item> bigger(oldCapacity * 2);
        uint64_t start = read_ & mask_;
        uint64_t n = 0;
        for (uint64_t i = start; i < oldCapacity; ++i)
            bigger[n++] = std::move(buffer_[i]);
        for (uint64_t i = 0; i < start; ++i)
            bigger[n++] = std::move(buffer_[i]);
        buffer_ = std::move(bigger);
        read_ = 0;
        write_ = oldCapacity;
        maxCount_ = static_cast<int64_t>(oldCapacity * 2);
        mask_ = oldCapacity * 2 - 1;
    }

    void flushLocked() {
        buffer_.clear();
        buffer_.resize(static_cast<size_t>(maxCount_));
        read_ = 0;
        write_ = 0;
        ++flushCount_;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    mutable std::mutex mutex_;
    int waitingReaders_ = 0;
    int waitingWriters_ = 0;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::vector<Item> buffer_;
    uint64_t read_ = 0;
    uint64_t write_ = 0;
    const bool expands_;
    const bool sorted_;
    bool destroyed_ = false;
    bool pendingWake_ = false;
    uint64_t flushCount_ = 0;
    std::atomic<float> fps_{24.0f};
    int64_t maxCount_ = 1;
    uint64_t mask_ = 0;
};
