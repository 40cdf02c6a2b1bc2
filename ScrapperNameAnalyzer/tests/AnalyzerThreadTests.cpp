#include "NameTable.h"

#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The scraper makes an analyser per record on many queues at once: twelve threads each make
// their own analysers and run the whole table, starting together, and each must get the same
// answers as one analyser on one thread (ThreadSanitizer watches the shared rules).
TEST(AnalyzerThreadTests, TwelveThreadsAnalyseTheTableAtOnce) {
    const auto rows = nameTable();
    ASSERT_FALSE(rows.empty());
    std::vector<NameParts> reference;
    {
        ScrapperNameAnalyzer analyzer;
        for (const auto& row : rows) reference.push_back(analyzer.analyze(row.name, row.path));
    }
    constexpr int threadCount = 12;
    std::atomic<int> ready{0};
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            ScrapperNameAnalyzer kept;
            ready.fetch_add(1);
            while (ready.load() < threadCount) std::this_thread::yield();
            for (int round = 0; round < 3; ++round)
                for (size_t n = 0; n < rows.size(); ++n) {
                    // Each thread starts elsewhere in the table; odd threads make an analyser per
                    // name, as the record does, even ones keep theirs.
                    size_t i = (n + size_t(t) * 7) % rows.size();
                    NameParts parts = (t % 2) ? ScrapperNameAnalyzer().analyze(rows[i].name, rows[i].path)
                                              : kept.analyze(rows[i].name, rows[i].path);
                    if (parts != reference[i]) ++mismatches[t];
                }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
