/*
 * Defines the malloc family over glibc's own allocator, with a limit check before each allocation
 * and a count of the block's usable bytes after it. The count of bytes in use is kept whether or
 * not a watch runs, so a block taken before a watch and freed during it still balances. A
 * HeapWatch object only sets and reads this process-wide state, which is why two watches cannot
 * overlap.
 */
#include "tests/support/heap/HeapWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMORA_HEAP_WATCH 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMORA_HEAP_WATCH 0
#endif
#endif
#ifndef LUMORA_HEAP_WATCH
#define LUMORA_HEAP_WATCH 1
#endif

namespace {

// These are constant-initialised, so they are ready for allocations made before any dynamic
// initialiser runs.
std::atomic<bool> watching{false};
std::atomic<int64_t> inUse{0};
std::atomic<int64_t> start{0};
std::atomic<int64_t> peak{0};
std::atomic<size_t> largest{0};
std::atomic<size_t> refused{0};
std::atomic<size_t> mostRequest{SIZE_MAX};
std::atomic<int64_t> mostInUse{INT64_MAX};

void raise(std::atomic<size_t>& value, size_t seen) {
    size_t now = value.load(std::memory_order_relaxed);
    // A failed exchange reloads `now`: if another thread stored 60 while this one brings 50, the
    // loop ends and 60 stays.
    while (seen > now && !value.compare_exchange_weak(now, seen, std::memory_order_relaxed)) {
    }
}
void raise(std::atomic<int64_t>& value, int64_t seen) {
    int64_t now = value.load(std::memory_order_relaxed);
    while (seen > now && !value.compare_exchange_weak(now, seen, std::memory_order_relaxed)) {
    }
}

// False when a running watch refuses the request.
bool admit(size_t bytes) {
    if (!watching.load(std::memory_order_relaxed)) return true;
    raise(largest, bytes);
    // With a start of 1000, 1080 in use and a mostInUse of 100, a request for 30 comes to 110 and
    // is refused.
    const bool fits =
        bytes <= mostRequest.load(std::memory_order_relaxed) &&
        inUse.load(std::memory_order_relaxed) + int64_t(bytes) - start.load(std::memory_order_relaxed) <=
            mostInUse.load(std::memory_order_relaxed);
    if (!fits) refused.fetch_add(1, std::memory_order_relaxed);
    return fits;
}

void counted(void* block) {
    if (!block) return;
    const auto bytes = int64_t(malloc_usable_size(block));
    const int64_t now = inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (watching.load(std::memory_order_relaxed)) raise(peak, now - start.load(std::memory_order_relaxed));
}

void uncounted(void* block) {
    if (block) inUse.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

#if LUMORA_HEAP_WATCH
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    if (!admit(size)) return nullptr;
    void* block = __libc_malloc(size);
    counted(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    // Past this bound count * size would wrap, and admit would judge a small number in place of a
    // huge one.
    if (size && count > SIZE_MAX / size) return nullptr;
    if (!admit(count * size)) return nullptr;
    void* block = __libc_calloc(count, size);
    counted(block);
    return block;
}

void* realloc(void* old, size_t size) {
    if (!admit(size)) return nullptr;
    // Read before the call, since the old block may be gone after it. admit still counts that
    // block too: growing 60 bytes to 80 is checked as 80 more.
    const int64_t before = old ? int64_t(malloc_usable_size(old)) : 0;
    void* block = __libc_realloc(old, size);
    // On failure the old block lives on and its count must stand; a null for size 0 falls through,
    // so that the released bytes come off.
    if (!block && size) return nullptr;
    inUse.fetch_sub(before, std::memory_order_relaxed);
    counted(block);
    return block;
}

void free(void* block) {
    uncounted(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    if (!admit(size)) return nullptr;
    void* block = __libc_memalign(alignment, size);
    counted(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (!block && size) return ENOMEM;
    *out = block;
    return 0;
}
}
#endif

HeapWatch::HeapWatch(Limits limits) {
    largest = 0;
    refused = 0;
    peak = 0;
    mostRequest = limits.mostRequest;
    mostInUse = int64_t(limits.mostInUse);
    start = inUse.load();
    // Switched on after the limits and the start are in place; any earlier, requests would be
    // measured against stale values.
    watching = true;
}

HeapWatch::~HeapWatch() {
    watching = false;
    mostRequest = SIZE_MAX;
    mostInUse = INT64_MAX;
}

size_t HeapWatch::largestRequest() const {
    return largest;
}
size_t HeapWatch::peakInUse() const {
    return size_t(std::max<int64_t>(0, peak.load()));
}
size_t HeapWatch::refusedRequests() const {
    return refused;
}
bool HeapWatch::available() {
    return LUMORA_HEAP_WATCH != 0;
}
