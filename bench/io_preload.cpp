// The preload IO contexts against the tools a user would compare them with.
//
// 1. Sequential throughput: the bounded context (player defaults: 192 MiB of
//    8 MiB clusters) reading a file from the loopback nginx the way FFmpeg
//    does (32 KiB per read), against `curl` fetching the same file from the
//    same server. The ratio is the figure.
// 2. Seeks on a link throttled to 10 Mbit/s (the loopback fake): latency of a
//    seek plus a 64 KiB read at an uncached and at a cached position, and the
//    bytes the server sent per seek, for several cluster sizes and for
//    FFmpeg's own http reader without a cache.
// 3. Peak memory of the bounded context during the sequential read, against
//    its bound (memory clusters + the cluster fetched ahead + read-ahead
//    buffer + FFmpeg's buffer).
//
// Needs `scripts/peers start`. Prints the ratios after the benchmark table, then measures the
// summary's figures: Lumora and its peer in turns, several runs.

#include "bench/BenchSummary.h"
#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t kSequentialSize = 512 * MiB;
// Holds twelve regions of 8 MiB. seekPositions leaves out the first, so eleven separate positions
// are available.
constexpr int64_t kSeekFileSize = 96 * MiB;
// Comes to 1,250,000 bytes per second, at which a whole 8 MiB cluster takes about 6.7 s and a 64
// KiB read about 52 ms.
constexpr size_t kThrottle = 10'000'000 / 8;  // 10 Mbit/s in bytes per second
constexpr int32_t kSeekRead = 64 * KiB;

using Clock = std::chrono::steady_clock;

// Collects results across the benchmarks, which cannot return values. A field left at zero means
// that its benchmark did not run or failed, and printSummary tests for that before it divides.
struct Figures {
    double boundedBytesPerSecond = 0;
    double curlBytesPerSecond = 0;
    int64_t peakGrowth = 0;  // resident bytes above the level before the context
    int64_t bound = 0;
    // Filled from two places: the benchmark bodies store the bytes, and SummaryReporter stores the
    // seconds once a run is over. Both must build the same map key, or one row falls apart into
    // two.
    struct Seek {
        double uncachedSeconds = 0;
        double cachedSeconds = 0;
        double bytesPerUncachedSeek = 0;
        double bytesPerCachedSeek = 0;
    };
    std::map<std::string, Seek> seeks;
};
Figures figures;

// Resident memory: the clusters are mapped from the kernel, so the heap
// counters alone would miss them.
int64_t residentBytes() {
    // The first two fields of statm are the total and the resident size in pages. With 4096-byte
    // pages, 2560 resident pages give 10 MiB. If the file cannot be opened, both stay 0 and so
    // does the result.
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

// FFmpeg polls this callback during blocking calls; 0 lets them go on, and any other value would
// abort them.
int noInterrupt(void*) { return 0; }

// Returns a new dictionary on each call, because whoever opens a connection takes it over.
// rw_timeout is in microseconds, so the value here is 10 s.
OwnedAVDictionary playerOptions() {
    AVDictionary* d = nullptr;
    av_dict_set(&d, "reconnect", "1", 0);
    av_dict_set(&d, "rw_timeout", "10000000", 0);
    return OwnedAVDictionary(d);
}

const std::string& sequentialURL() {
    // The static is initialized on the first call only, so the 512 MiB file is generated and
    // published once and every reader gets the same URL.
    static const std::string url =
        Peers::publish(MediaFixtures::bytesFile(static_cast<size_t>(kSequentialSize), 77), "bench-sequential.bin");
    return url;
}

void BM_SequentialBoundedContext(benchmark::State& state) {
    const std::string& url = sequentialURL();
    AVIOInterruptCB interrupt{&noInterrupt, nullptr};
    std::vector<uint8_t> buffer(32768);
    int64_t total = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Taken before the context exists, so that its whole allocation shows up as growth.
        int64_t residentBefore = residentBytes();
        auto start = Clock::now();
        // 192 MiB in clusters of 8192 KiB gives the 24 clusters counted in the bound below.
        // Construction lies inside the timed span, as curl's start-up does on the other side.
        auto io = std::make_shared<LimitPreLoadIOContext>(*URL::string(url), playerOptions(), 2048, 192, 8192, false,
                                                          interrupt);
        // AVSEEK_SIZE asks for the length without moving the position. A wrong length ends the
        // benchmark before any throughput is taken from it.
        if (io->custom_seek(0, AVSEEK_SIZE) != kSequentialSize) {
            state.SkipWithError("size query failed");
            break;
        }
        int64_t read = 0;
        int64_t peak = 0;
        int calls = 0;
        while (true) {
            // Zero and negative results both end the loop, so end of file and an error look alike
            // here. The byte count checked after the loop tells them apart.
            int32_t n = io->custom_read(buffer.data(), static_cast<int32_t>(buffer.size()));
            if (n <= 0) break;
            read += n;
            // Sampling on every call would add a read of /proc to each 32 KiB. With full reads,
            // 256 calls are 8 MiB, one sample per cluster and 64 over the file.
            if (++calls % 256 == 0) peak = std::max(peak, residentBytes());
        }
        // One more sample catches growth since the last multiple of 256. It has to come before
        // close, while the context still holds its memory.
        peak = std::max(peak, residentBytes());
        io->close();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (read != kSequentialSize) {
            state.SkipWithError("short read");
            break;
        }
        total += read;
        // Keeps the worst iteration, not the last, since it is compared with an upper bound.
        figures.peakGrowth = std::max(figures.peakGrowth, peak - residentBefore);
        // The memory clusters, the one fetched ahead of the reader, the read-ahead buffer and FFmpeg's.
        figures.bound = (24 + 1) * 8 * MiB + 2 * MiB + 32 * KiB;
    }
    state.SetBytesProcessed(total);
    // If the first iteration failed, seconds is still 0; the figure then stays 0 and the summary
    // leaves the ratio out.
    if (seconds > 0) figures.boundedBytesPerSecond = static_cast<double>(total) / seconds;
}
// Real time is needed because waiting on the network costs this thread little CPU time. The count
// is fixed at three passes, 1.5 GiB in all.
BENCHMARK(BM_SequentialBoundedContext)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SequentialCurl(benchmark::State& state) {
    const std::string& url = sequentialURL();
    int64_t total = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // The body goes to /dev/null and -w prints the number of downloaded bytes, so standard
        // output holds nothing but that number.
        Subprocess::Result r = Subprocess::run({"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url});
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        // The exit code is tested first because std::stoll throws on text that is not a number,
        // which a failed run may leave behind.
        if (r.exitCode != 0 || std::stoll(r.out) != kSequentialSize) {
            state.SkipWithError(("curl failed: " + r.err).c_str());
            break;
        }
        total += kSequentialSize;
    }
    state.SetBytesProcessed(total);
    if (seconds > 0) figures.curlBytesPerSecond = static_cast<double>(total) / seconds;
}
// FFmpeg's own http reader on the same file, for reference: the floor under
// what the context adds.
void BM_SequentialPlainFFmpeg(benchmark::State& state) {
    const std::string& url = sequentialURL();
    std::vector<uint8_t> buffer(32768);
    int64_t total = 0;
    for (auto _ : state) {
        AVIOContext* context = nullptr;
        // release hands over the raw dictionary. avio_open2 replaces it with the options it did
        // not use, so it must be freed afterwards whether or not the open succeeded.
        AVDictionary* options = playerOptions().release();
        int error = avio_open2(&context, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
        av_dict_free(&options);
        if (error < 0) {
            state.SkipWithError("open failed");
            break;
        }
        int n = 0;
        while ((n = avio_read(context, buffer.data(), static_cast<int>(buffer.size()))) > 0) total += n;
        avio_closep(&context);
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_SequentialPlainFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK(BM_SequentialCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- seeks on a throttled link

HttpFake& throttledServer() {
    // One server lives for the whole process and is shared by every seek benchmark. Its byte
    // counter therefore keeps growing, and callers take a difference instead of reading it as a
    // total.
    static HttpFake fake;
    static bool routed = false;
    // The route and its file are set up on the first call only.
    if (!routed) {
        auto response = HttpFake::Response::file(MediaFixtures::bytesFile(static_cast<size_t>(kSeekFileSize), 78));
        response.bytesPerSecond = kThrottle;
        fake.route("/seek.bin", response);
        routed = true;
    }
    return fake;
}

// Seek-and-read positions, each in its own 8 MiB region so no cluster size
// below that finds a previous one cached.
std::vector<int64_t> seekPositions(int count) {
    // The fixed seed makes each call give the same sequence, so all cluster sizes and the plain
    // reader visit the same places. Offsets are drawn one by one after the shuffle, so a list of 3
    // equals the start of a list of 8.
    std::mt19937_64 rng(99);
    std::vector<int64_t> regions;
    // Counting from 1 leaves out the region at the start of the file, where a newly opened reader
    // begins. For 96 MiB this gives regions 1 to 11.
    for (int64_t r = 1; r < kSeekFileSize / (8 * MiB); ++r) regions.push_back(r);
    std::shuffle(regions.begin(), regions.end(), rng);
    std::vector<int64_t> out;
    // Asking for more positions than there are regions returns just eleven; the benchmark loops
    // index with a modulo and would start over.
    for (int i = 0; i < count && i < static_cast<int>(regions.size()); ++i) {
        // The offset stays below 4 MiB, so a 64 KiB read ends well inside its own region. Region
        // 3, for example, gives a position from 24 MiB up to just under 28 MiB.
        out.push_back(regions[static_cast<size_t>(i)] * 8 * MiB + static_cast<int64_t>(rng() % (4 * MiB)));
    }
    return out;
}

// custom_read may deliver fewer bytes than asked, so this repeats until size bytes are in. End of
// file and errors both give false, with the buffer then partly filled; buffer must have room for
// size bytes.
bool readExactly(AbstractAVIO& io, uint8_t* buffer, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int32_t n = io.custom_read(buffer + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

void BM_ThrottledSeek(benchmark::State& state) {
    // The two benchmark arguments are the cluster size in KiB and a flag, 1 for seeks to positions
    // read beforehand.
    const int64_t clusterKB = state.range(0);
    const bool cached = state.range(1) != 0;
    HttpFake& fake = throttledServer();
    AVIOInterruptCB interrupt{&noInterrupt, nullptr};
    auto io = std::make_shared<LimitPreLoadIOContext>(*URL::string(fake.url("/seek.bin")), playerOptions(), 2048, 192,
                                                      clusterKB, false, interrupt);
    // Asking for the size here keeps whatever work that takes out of the first timed seek.
    io->custom_seek(0, AVSEEK_SIZE);
    std::vector<uint8_t> buffer(static_cast<size_t>(kSeekRead));
    // A cached run cycles over two positions fetched beforehand.
    std::vector<int64_t> positions = seekPositions(cached ? 2 : static_cast<int>(state.max_iterations));
    if (cached) {
        // Reading each position once before the loop puts it in the cache, so the timed seeks go
        // back to data already fetched.
        for (int64_t p : positions) {  // bring every position in first
            io->custom_seek(p, SEEK_SET);
            readExactly(*io, buffer.data(), kSeekRead);
        }
    }
    // Taken after the size query and the warm-up, so their traffic is not charged to the measured
    // seeks.
    size_t sentBefore = fake.bytesSent("/seek.bin");
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps around. A cached run of 200 iterations alternates between its two
        // positions, 100 visits each.
        int64_t p = positions[i++ % positions.size()];
        io->custom_seek(p, SEEK_SET);
        if (!readExactly(*io, buffer.data(), kSeekRead)) {
            state.SkipWithError("seek read failed");
            break;
        }
    }
    // The divisor is at least 1, which avoids a division by zero when no iteration was completed.
    double perSeek = static_cast<double>(fake.bytesSent("/seek.bin") - sentBefore) /
                     static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["bytes_per_seek"] = perSeek;
    io->close();
    // SummaryReporter rebuilds this key from the benchmark's name, so the wording must stay
    // identical in both. The 1024 KiB size runs uncached and cached, and both land in the same
    // entry.
    auto& seek = figures.seeks[std::to_string(clusterKB) + " KiB clusters"];
    (cached ? seek.bytesPerCachedSeek : seek.bytesPerUncachedSeek) = perSeek;
}
// The uncached runs pay a whole cluster per seek at 1.25 MB/s: few iterations.
BENCHMARK(BM_ThrottledSeek)->Args({8192, 0})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// A 1 MiB cluster takes about 0.84 s at this rate, a 256 KiB one about 0.21 s. The uncached counts
// must stay at eleven or below, or the positions repeat and later seeks hit the cache.
BENCHMARK(BM_ThrottledSeek)->Args({1024, 0})->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThrottledSeek)->Args({256, 0})->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// Cached seeks do not wait for a cluster on the slow link, so many more iterations are affordable
// and the unit is microseconds.
BENCHMARK(BM_ThrottledSeek)->Args({1024, 1})->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// FFmpeg's own http reader, no cache: what a seek costs without clusters.
void BM_ThrottledSeekPlainFFmpeg(benchmark::State& state) {
    HttpFake& fake = throttledServer();
    AVIOContext* context = nullptr;
    AVDictionary* options = playerOptions().release();
    int error = avio_open2(&context, fake.url("/seek.bin").c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (error < 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(kSeekRead));
    std::vector<int64_t> positions = seekPositions(static_cast<int>(state.max_iterations));
    size_t sentBefore = fake.bytesSent("/seek.bin");
    size_t i = 0;
    for (auto _ : state) {
        avio_seek(context, positions[i++ % positions.size()], SEEK_SET);
        // Unlike custom_read, avio_read itself goes on until the full size is there, so a smaller
        // result means end of file or an error and no loop is needed.
        if (avio_read(context, buffer.data(), kSeekRead) != kSeekRead) {
            state.SkipWithError("read failed");
            break;
        }
    }
    double perSeek = static_cast<double>(fake.bytesSent("/seek.bin") - sentBefore) /
                     static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["bytes_per_seek"] = perSeek;
    avio_closep(&context);
    // Only the uncached half is set. The cached time stays 0, which makes printSummary leave out
    // the cached columns for this row.
    figures.seeks["FFmpeg http, no cache"].bytesPerUncachedSeek = perSeek;
}
BENCHMARK(BM_ThrottledSeekPlainFFmpeg)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Picks the mean real time per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // The base class is called first so that the usual console table still appears; the loop then
    // only copies times into figures.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips failed runs, whose times mean nothing, and protects the division below from a
            // zero count.
            if (run.error_occurred || run.iterations == 0) continue;
            std::string name = run.benchmark_name();
            // The accumulated time is in seconds whatever unit the benchmark displays, so 21 s
            // over 3 iterations is stored as 7.
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (name.rfind("BM_ThrottledSeekPlainFFmpeg", 0) == 0) {
                figures.seeks["FFmpeg http, no cache"].uncachedSeconds = seconds;
            } else if (name.rfind("BM_ThrottledSeek/", 0) == 0) {
                // BM_ThrottledSeek/<clusterKB>/<cached>/...
                size_t a = name.find('/') + 1, b = name.find('/', a);
                // For BM_ThrottledSeek/1024/1/iterations:200, a is 17 and b is 21, which cuts out
                // 1024. The character after b is 1, so the time goes to the cached field.
                std::string key = name.substr(a, b - a) + " KiB clusters";
                bool cached = name.compare(b + 1, 1, "1") == 0;
                (cached ? figures.seeks[key].cachedSeconds : figures.seeks[key].uncachedSeconds) = seconds;
            }
        }
    }
};

void printSummary() {
    std::printf("\n== preload IO summary ==\n");
    // Both sides must have a figure, as a command-line filter may have left one of the benchmarks
    // out.
    if (figures.curlBytesPerSecond > 0 && figures.boundedBytesPerSecond > 0) {
        std::printf("sequential: bounded context %.0f MiB/s, curl %.0f MiB/s, ratio %.2f (aim >= 0.90)\n",
                    figures.boundedBytesPerSecond / MiB, figures.curlBytesPerSecond / MiB,
                    figures.boundedBytesPerSecond / figures.curlBytesPerSecond);
    }
    if (figures.bound > 0) {
        double used = static_cast<double>(figures.peakGrowth);
        std::printf("peak resident growth with the bounded context: %.1f MiB, bound %.1f MiB, ratio %.2f\n", used / MiB,
                    static_cast<double>(figures.bound) / MiB, used / static_cast<double>(figures.bound));
    }
    std::printf("seeks at 10 Mbit/s, 64 KiB read each:\n");
    // The map sorts its keys as text, so the row for 1024 KiB comes before 256 and 8192, and
    // FFmpeg's comes last.
    for (const auto& [name, s] : figures.seeks) {
        std::printf("  %-24s uncached %8.3f s, %10.0f bytes/seek", name.c_str(), s.uncachedSeconds,
                    s.bytesPerUncachedSeek);
        if (s.cachedSeconds > 0) {
            std::printf("; cached %8.1f us, %.0f bytes/seek; uncached/cached %.0fx", s.cachedSeconds * 1e6,
                        s.bytesPerCachedSeek, s.uncachedSeconds / s.cachedSeconds);
        }
        std::printf("\n");
    }
    // VmHWM is the kernel's peak for the whole life of the process, so it also includes everything
    // outside the bounded context. If the file cannot be opened, the loop ends at once and nothing
    // is printed.
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        // Skips the six characters of VmHWM: and prints the rest; fgets has kept the line break,
        // so the format adds none.
        if (std::string(line).rfind("VmHWM:", 0) == 0) std::printf("process peak RSS %s", line + 6);
    }
    if (status) std::fclose(status);
}

// ---- the summary's figures: Lumora and the peer in turns, the order flipping every run

constexpr int kSummaryRuns = 5;

// One timed read of the whole file through a new context, closing included. It samples no memory,
// so the loop does nothing but read, and an incomplete read gives no value instead of a time.
std::optional<double> boundedSequentialSeconds() {
    AVIOInterruptCB interrupt{&noInterrupt, nullptr};
    std::vector<uint8_t> buffer(32768);
    auto start = Clock::now();
    auto io = std::make_shared<LimitPreLoadIOContext>(*URL::string(sequentialURL()), playerOptions(), 2048, 192, 8192,
                                                      false, interrupt);
    io->custom_seek(0, AVSEEK_SIZE);
    int64_t read = 0;
    for (int32_t n; (n = io->custom_read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;) read += n;
    io->close();
    if (read != kSequentialSize) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<double> curlSequentialSeconds() {
    auto start = Clock::now();
    Subprocess::Result r = Subprocess::run({"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", sequentialURL()});
    if (r.exitCode != 0 || std::stoll(r.out) != kSequentialSize) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Measures afresh and uses nothing from figures, so it works even if the benchmarks were filtered
// out. Any failed run makes the whole result false.
bool summaryFigures() {
    std::vector<double> lumora, curl;
    for (int run = 0; run < kSummaryRuns; ++run) {
        std::optional<double> l, c;
        // The comma operators fix the order inside a turn: curl goes first in odd runs, the
        // context in even ones. Effects of going second are thus not always credited to the same
        // side.
        if (run % 2) c = curlSequentialSeconds(), l = boundedSequentialSeconds();
        else l = boundedSequentialSeconds(), c = curlSequentialSeconds();
        if (!l || !c) return false;
        // Turns seconds into throughput: 512 MiB in 0.25 s is 2048 MiB/s. This row is therefore
        // marked as better when higher, while the seek row below reports plain seconds.
        lumora.push_back(static_cast<double>(kSequentialSize) / MiB / *l);
        curl.push_back(static_cast<double>(kSequentialSize) / MiB / *c);
    }
    bench::summaryRow("sequential_read", lumora, curl, "MiB/s", bench::Better::higher);

    // One context of the player's defaults and one plain FFmpeg reader, each seek to a region
    // neither has read before.
    HttpFake& fake = throttledServer();
    AVIOInterruptCB interrupt{&noInterrupt, nullptr};
    auto io = std::make_shared<LimitPreLoadIOContext>(*URL::string(fake.url("/seek.bin")), playerOptions(), 2048, 192,
                                                      8192, false, interrupt);
    io->custom_seek(0, AVSEEK_SIZE);
    AVIOContext* plain = nullptr;
    AVDictionary* options = playerOptions().release();
    int error = avio_open2(&plain, fake.url("/seek.bin").c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (error < 0) return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(kSeekRead));
    // Five positions are fewer than the eleven regions, so none comes up twice.
    std::vector<int64_t> positions = seekPositions(kSummaryRuns);
    std::vector<double> ours, theirs;
    bool ok = true;
    for (size_t run = 0; run < positions.size() && ok; ++run) {
        // Both lambdas share ok by reference. Once a read has failed, the short circuit skips the
        // other side's read in that turn, and the loop condition ends the series.
        auto timeOurs = [&] {
            auto start = Clock::now();
            io->custom_seek(positions[run], SEEK_SET);
            ok = ok && readExactly(*io, buffer.data(), kSeekRead);
            ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        auto timeTheirs = [&] {
            auto start = Clock::now();
            avio_seek(plain, positions[run], SEEK_SET);
            ok = ok && avio_read(plain, buffer.data(), kSeekRead) == kSeekRead;
            theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        if (run % 2) timeTheirs(), timeOurs();
        else timeOurs(), timeTheirs();
    }
    // Both readers are closed before ok is looked at, so a failed series releases them as well.
    io->close();
    avio_closep(&plain);
    if (!ok) return false;
    bench::summaryRow("seek_10mbit_default", ours, theirs, "s");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the library's own flags out of argv, and anything left over is then refused
    // as unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!Peers::available()) {
        std::fprintf(stderr, "io_preload: nginx is not running; run scripts/peers start\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The figures are complete only after the benchmarks have run, since the reporter fills in the
    // seek times as each run is reported.
    printSummary();
    if (!summaryFigures()) {
        std::fprintf(stderr, "io_preload: the summary's runs failed\n");
        return 1;
    }
    return 0;
}
