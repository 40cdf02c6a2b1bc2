// An operation queue of N ready operations, one at a time (width 1), each finishing before the
// next starts: the time per start against N is the figure. Starting the next operation should
// cost the same however many are still queued (5 000 files of a scan queue at once).

#include "Platform/Dispatch/Operation.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

void BM_QueueFinishingOneByOne(benchmark::State& state) {
    const auto count = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = OperationQueue::make("bench.one-by-one");
        queue->setMaxConcurrentOperationCount(1);
        queue->setSuspended(true);
        std::atomic<size_t> ran{0};
        std::vector<std::shared_ptr<Operation>> operations;
        operations.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            auto operation = BlockOperation::make([&ran] { ++ran; });
            // Mixed priorities, as a scan's queue holds them.
            operation->setQueuePriority(i % 3 == 0 ? OperationQueuePriority::high : OperationQueuePriority::normal);
            operations.push_back(std::move(operation));
        }
        queue->addOperations(operations, false);
        state.ResumeTiming();
        queue->setSuspended(false);
        queue->waitUntilAllOperationsAreFinished();
        benchmark::DoNotOptimize(ran.load());
    }
    state.counters["per_start"] = benchmark::Counter(double(state.iterations() * count),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueueFinishingOneByOne)->Arg(500)->Arg(1000)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
