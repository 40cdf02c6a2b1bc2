#include "Platform/CoreMedia/PageBlockCache.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <utility>
#include <vector>

struct PageBlockCache::State {
    size_t keptLimit = 0;
    double idleRelease = 0;
    size_t keptWithoutUsers = SIZE_MAX;
    std::mutex mutex;
    std::vector<std::pair<size_t, uint8_t*>> free; // most recently given back last
    size_t kept = 0;
    int users = 0;
    bool idle = false;        // no user, and the idle release has run: nothing more is kept
    bool releasePending = false;
    uint64_t generation = 0;  // bumped whenever a user comes or goes

    // Drops the oldest kept blocks past the byte limit, and with no user past the block count
    // (into `dropped`, to be unmapped outside the lock).
    void bound(std::vector<std::pair<size_t, uint8_t*>>& dropped) {
        size_t blocks = users == 0 ? keptWithoutUsers : SIZE_MAX;
        size_t n = 0;
        while ((kept > keptLimit || free.size() - n > blocks) && n < free.size()) {
            kept -= free[n].first;
            dropped.push_back(free[n]);
            ++n;
        }
        free.erase(free.begin(), free.begin() + static_cast<std::ptrdiff_t>(n));
    }

    void scheduleRelease(const std::shared_ptr<State>& self, uint64_t at) {
        releasePending = true;
        DispatchQueue::global(DispatchQoS::background)->asyncAfter(idleRelease, [self, at] {
            std::vector<std::pair<size_t, uint8_t*>> all;
            {
                std::lock_guard lock(self->mutex);
                if (self->generation != at) return;
                self->releasePending = false;
                if (self->users > 0) return;
                self->idle = true;
                all.swap(self->free);
                self->kept = 0;
            }
            for (auto [bytes, block] : all)
                munmap(block, bytes);
        });
    }
};

PageBlockCache& PageBlockCache::make(size_t keptLimit, double idleRelease, size_t keptWithoutUsers) {
    auto state = std::make_shared<State>();
    state->keptLimit = keptLimit;
    state->idleRelease = idleRelease;
    state->keptWithoutUsers = keptWithoutUsers;
    return *new PageBlockCache(std::move(state));
}

uint8_t* PageBlockCache::take(size_t size) {
    {
        std::lock_guard lock(state_->mutex);
        auto& free = state_->free;
        for (size_t i = free.size(); i-- > 0;) {
            if (free[i].first != size) continue;
            uint8_t* block = free[i].second;
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
            state_->kept -= size;
            return block;
        }
    }
    // The kernel's pages come zeroed: a picture a damaged stream never fully paints shows no
    // stale memory of this process.
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}

void PageBlockCache::give(size_t size, uint8_t* block) {
    std::vector<std::pair<size_t, uint8_t*>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->idle) {
            // A block held past the idle release (by a picture still in use) is not kept.
            dropped.emplace_back(size, block);
        } else {
            auto& free = state_->free;
            free.emplace_back(size, block);
            state_->kept += size;
            // The oldest blocks go first: their size is the least likely to be asked for.
            state_->bound(dropped);
            // Blocks given back with no user at all (a picture made outside any pool) still
            // go after the idle release.
            if (state_->users == 0 && !state_->releasePending && !free.empty())
                state_->scheduleRelease(state_, state_->generation);
        }
    }
    for (auto [bytes, b] : dropped)
        munmap(b, bytes);
}

void PageBlockCache::retain() {
    std::lock_guard lock(state_->mutex);
    state_->idle = false;
    ++state_->users;
    ++state_->generation;
    state_->releasePending = false;  // a release scheduled before finds the generation moved on
}

void PageBlockCache::release() {
    std::vector<std::pair<size_t, uint8_t*>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->users > 0) --state_->users;
        ++state_->generation;
        if (state_->users == 0) {
            state_->bound(dropped);
            state_->scheduleRelease(state_, state_->generation);
        }
    }
    for (auto [bytes, block] : dropped)
        munmap(block, bytes);
}

size_t PageBlockCache::keptBytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->kept;
}

void PageBlockCache::purge() {
    std::vector<std::pair<size_t, uint8_t*>> all;
    {
        std::lock_guard lock(state_->mutex);
        all.swap(state_->free);
        state_->kept = 0;
    }
    for (auto [bytes, block] : all)
        munmap(block, bytes);
}
