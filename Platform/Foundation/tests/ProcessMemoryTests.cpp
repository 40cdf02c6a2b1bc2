#include "Platform/Foundation/ProcessMemory.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Under a sanitizer's allocator the C library's arenas are not used.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

constexpr const char* childVariable = "LUMORA_PROCESS_MEMORY_CHILD";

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

constexpr int kThreads = 8 * kHeapArenas;

// In a process of its own, as a program sets the policy at its start (the C library fixes its
// arena limit for good once a process has more than eight): prints the arenas there are while
// kThreads threads hold a block each.
[[noreturn]] void countArenasOfThreadsAllocatingAtOnce() {
    retainFreedHeapMemory();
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
    std::printf("heap arenas: %d\n", heapArenas());
    std::fflush(stdout);
    counted.count_down();
    for (auto& thread : threads)
        thread.join();
    std::_Exit(0);
}

std::string selfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

} // namespace

// Many threads allocating at once (a decoder's frame threads, an earlier file's still closing)
// share the bounded arenas instead of each getting one of its own.
TEST(ProcessMemory, ThreadsAllocatingAtOnceShareABoundedNumberOfArenas) {
    if (std::getenv(childVariable)) countArenasOfThreadsAllocatingAtOnce();
    const std::string self = selfPath();
    ASSERT_FALSE(self.empty());
    const auto result = Subprocess::run(
        {"env", std::string(childVariable) + "=1", self,
         "--gtest_filter=ProcessMemory.ThreadsAllocatingAtOnceShareABoundedNumberOfArenas"});
    ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 4000);
    const auto at = result.out.find("heap arenas: ");
    ASSERT_NE(at, std::string::npos) << result.out.substr(0, 4000);
    const int arenas = std::atoi(result.out.c_str() + at + 13);
    EXPECT_GE(arenas, 1);
    EXPECT_LE(arenas, kHeapArenas) << kThreads << " threads allocating at once";
}
#endif
