#pragma once
// Blocks of whole pages for pictures, kept for reuse when freed and given back to the system
// a while after the last user left.
//
// Pictures freed into the heap stay in the arena of the thread that freed them, and a player's
// pictures are freed on many threads: each video played then left tens of MiB resident for
// good. Pages of their own leave the heap alone and go back whole; kept, the next decoder or
// converter of the same picture size takes them again without faulting new pages in (some
// 800 faults for a 1080p picture), which a start and a seek's refill otherwise pay in series.
//
// Thread-safe: blocks are taken and given back on any thread.

#include <cstddef>
#include <cstdint>
#include <memory>

class PageBlockCache {
public:
    // Keeps at most `keptLimit` bytes of free blocks, and at most `keptWithoutUsers` blocks
    // (the newest) while no user is left; with no user left for `idleRelease` seconds, keeps
    // none. Never destroyed: blocks may be given back by threads at exit.
    static PageBlockCache& make(size_t keptLimit, double idleRelease, size_t keptWithoutUsers = SIZE_MAX);

    // A block of `size` bytes: a kept one of that size, or fresh zeroed pages; null when the
    // system has none.
    uint8_t* take(size_t size);
    // Back for reuse (or to the system, past the limit or when idle).
    void give(size_t size, uint8_t* block);

    // A user (a decoder, a picture pool) comes and goes: kept blocks outlive the last one by
    // the idle release.
    void retain();
    void release();

    // Bytes kept for reuse now (not those of blocks in use).
    size_t keptBytes() const;
    // Gives every kept block back at once.
    void purge();

    struct State;

private:
    explicit PageBlockCache(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};
