#include "Platform/Foundation/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

// Under a sanitizer's allocator the C library's arenas are not used.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The C library's heap arenas, as its own report lists them.
int heapArenas() {
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (!report) return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

} // namespace

// Many threads allocating at once (a decoder's frame threads, an earlier file's still closing)
// share the bounded arenas instead of each getting one of its own.
TEST(ProcessMemory, ThreadsAllocatingAtOnceShareABoundedNumberOfArenas) {
    retainFreedHeapMemory();
    constexpr int kThreads = 8 * kHeapArenas;
    std::latch allocated(kThreads);
    std::latch counted(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            // Past the thread cache's sizes: taken from the thread's arena.
            auto* block = static_cast<char*>(std::malloc(64 << 10));
            if (block) std::memset(block, 1, 64 << 10);
            allocated.count_down();
            counted.wait();
            std::free(block);
        });
    allocated.wait();
    int arenas = heapArenas();
    counted.count_down();
    for (auto& thread : threads)
        thread.join();
    EXPECT_GE(arenas, 1);
    EXPECT_LE(arenas, kHeapArenas) << kThreads << " threads allocating at once";
}
#endif
