#pragma once
// How a benchmark program runs its rounds: Google Benchmark's registered figures with the
// command line's options, and round counts a run may set from the environment.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

// Runs every registered benchmark; false when the command line holds an option none knows.
inline bool runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

// The positive whole number in the environment variable `key`, else `fallback`.
inline int envRounds(const char* key, int fallback) {
    const char* value = std::getenv(key);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

} // namespace bench
