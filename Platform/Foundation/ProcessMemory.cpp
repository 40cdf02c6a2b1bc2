#include "Platform/Foundation/ProcessMemory.h"

#include <malloc.h>

namespace {

// The ceilings that the C library's own adaptive thresholds move up to on 64-bit systems,
// set from the start. Lower ones cost more: a transfer's 4 MiB receive buffer at a 4 MiB
// threshold got pages of its own, and faulted them in, each time.
// Freed memory kept for reuse before the heap gives any back.
constexpr int keptBytes = 64 << 20;
// Blocks under this size come from the heap, whose pages are reused.
constexpr int ownPagesFrom = 32 << 20;

} // namespace

void retainFreedHeapMemory() {
    mallopt(M_MMAP_THRESHOLD, ownPagesFrom);
    mallopt(M_TRIM_THRESHOLD, keptBytes);
    // A player that had started ten 1080p files started as fast with 2, 4 or 8 shared arenas as
    // with its own 26; once idle and trimmed it held 70-80 MiB instead of 97-101. Only takes
    // effect before the process has more than eight arenas: the C library fixes its limit then.
    mallopt(M_ARENA_MAX, kHeapArenas);
}
