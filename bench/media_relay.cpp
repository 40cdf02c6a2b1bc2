// The loopback relay the media engines read credentialed items through, against reading the
// item directly: `curl` fetching a 1 GiB file from the loopback nginx's Basic-authenticated
// location through the relay (holding no login), and `curl` fetching it from nginx itself with
// the login. The ratio (direct over relayed throughput) is the figure.
//
// Needs `scripts/peers start`. Runs the two in turns, several times, in one run.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/MediaRelay.h"
#include "bench/BenchSummary.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t kFileSize = 1024 * MiB;
constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

// The file's address in nginx's authenticated location.
const std::string& fileURL() {
    static const std::string url = [] {
        std::string open =
            Peers::publish(MediaFixtures::bytesFile(static_cast<size_t>(kFileSize), 91), "bench-relay.bin");
        return Peers::nginxAuthURL() + open.substr(Peers::nginxURL().size());
    }();
    return url;
}

std::string login() {
    std::string pair = Peers::davUser() + ":" + Peers::davPassword();
    return "Basic " + Data(pair.data(), pair.size()).base64EncodedString();
}

std::optional<double> curlSeconds(std::vector<std::string> arguments) {
    std::vector<std::string> command{"curl", "-s", "-f", "-o", "/dev/null", "-w", "%{size_download}"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto start = Clock::now();
    Subprocess::Result r = Subprocess::run(command);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.exitCode != 0 || r.out.empty() || std::stoll(r.out) != kFileSize) {
        std::fprintf(stderr, "media_relay: curl failed (%d): %s\n", r.exitCode, r.err.c_str());
        return std::nullopt;
    }
    return seconds;
}

std::optional<double> directSeconds() {
    return curlSeconds({"-H", "Authorization: " + login(), fileURL()});
}

// A relay per read, as an item's play makes one.
std::optional<double> relayedSeconds() {
    std::string error;
    auto relay = MediaRelay::open(fileURL(), {{"Authorization", login()}, {"User-Agent", "Lumora/bench"}},
                                  true, &error);
    if (!relay) {
        std::fprintf(stderr, "media_relay: %s\n", error.c_str());
        return std::nullopt;
    }
    return curlSeconds({relay->address()});
}

void BM_RelayedRead(benchmark::State& state) {
    for (auto _ : state)
        if (!relayedSeconds()) state.SkipWithError("the relayed read failed");
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_RelayedRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_DirectRead(benchmark::State& state) {
    for (auto _ : state)
        if (!directSeconds()) state.SkipWithError("the direct read failed");
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_DirectRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

bool summaryFigures() {
    std::vector<double> relayed, direct;
    for (int run = 0; run < kRuns; ++run) {
        std::optional<double> r, d;
        if (run % 2)
            d = directSeconds(), r = relayedSeconds();
        else
            r = relayedSeconds(), d = directSeconds();
        if (!r || !d) return false;
        relayed.push_back(static_cast<double>(kFileSize) / MiB / *r);
        direct.push_back(static_cast<double>(kFileSize) / MiB / *d);
    }
    bench::summaryRow("relay_sequential_read", relayed, direct, "MiB/s", bench::Better::higher);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!Peers::available()) {
        std::fprintf(stderr, "media_relay: nginx is not running; run scripts/peers start\n");
        return 1;
    }
    fileURL();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!summaryFigures()) {
        std::fprintf(stderr, "media_relay: the summary's runs failed\n");
        return 1;
    }
    return 0;
}
