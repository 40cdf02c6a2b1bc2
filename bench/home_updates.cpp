// The home screen following a scrape burst on a large library, against the same SQL through
// SQLite's C API.
//
// The generated library of 20 000 media items, all thirteen home rows shown on HomeVC in the
// headless host. Each run stores 500 newly scraped movies (newer files than any in the library,
// so they reach the rows), then a background thread posts 500 "kMediaItemUpdated", one per new
// item, as the scraper does; the time runs from the first post until the update queue is idle
// and the last batch it handed the main queue has finished. The writes are the scraper's, not
// the screen's, so they are left out. While one notification before the runs is handled, every
// statement the store's connection steps is recorded with its bound values (SQLite's statement
// trace): the row re-reads and the counts. The C API side replays exactly those statements 500
// times on its own connection to the same file. Store and C API take turns (the order changes
// every run). Beside the ratio, the longest main-thread stall during the burst: the longest
// pass of main work (the batches and the layout after them), median over the runs.

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/LargeLibrary.h"
#include "bench/StatementReplay.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <string>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kBurst = 500;

// LUMORA_BENCH_HOME_UPDATES_BURST runs a shorter burst (its figure then carries its own size):
// a full burst re-reads every row 500 times, which takes as long as SQLite takes for them.
int burstSize() {
    const char* value = std::getenv("LUMORA_BENCH_HOME_UPDATES_BURST");
    int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : kBurst;
}

double ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The recorded statements by shape (literals blanked), the most frequent first: where a
// notification's statements come from.
void printShapes(const std::vector<std::string>& statements) {
    std::map<std::string, size_t> shapes;
    for (const auto& sql : statements) {
        std::string shape;
        for (size_t i = 0; i < sql.size(); ++i) {
            if (sql[i] == '\'') {
                size_t end = sql.find('\'', i + 1);
                shape += '?';
                i = end == std::string::npos ? sql.size() : end;
            } else if (std::isdigit(static_cast<unsigned char>(sql[i])) &&
                       (shape.empty() || !std::isalnum(static_cast<unsigned char>(shape.back())))) {
                while (i + 1 < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '.')) ++i;
                shape += '?';
            } else {
                shape += sql[i];
            }
        }
        ++shapes[shape];
    }
    std::vector<std::pair<size_t, std::string>> byCount;
    for (auto& [shape, count] : shapes) byCount.emplace_back(count, shape);
    std::sort(byCount.rbegin(), byCount.rend());
    for (size_t i = 0; i < std::min<size_t>(6, byCount.size()); ++i) {
        // The table and the condition tell the statements apart; the column lists are long.
        const auto& shape = byCount[i].second;
        size_t from = shape.find(" FROM ");
        std::printf("  %6zu x %.160s\n", byCount[i].first, shape.c_str() + (from == std::string::npos ? 0 : from + 1));
    }
}

// A movie as a scan stores it; its tile, as the scraper's notification carries it.
DisplayMediaItem storeNewMovie(const bench::LargeLibrary& lib, int n) {
    MediaItem item;
    item.fileName = "scraped-" + std::to_string(n) + ".mkv";
    item.path = item.realPath = "/media/" + *item.fileName;
    item.fileParent = "/media";
    item.fileSourceID = lib.sourceID;
    item.fileSourceProviderID = lib.providerID;
    item.fileSourceProviderType = FileSourceProviderType::SMB;
    item.type = MediaType::Movie;
    item.fileCreateDate = Date(1.8e9 + 60.0 * n);
    MediaItemMovieInfo movie;
    movie.tmdbID = 5000000 + n;
    movie.name = "Scraped " + std::to_string(n);
    movie.voteAverage = 6.5;
    item.movieInfo = movie;
    auto stored = lib.manager->saveNewMediaItem(item, std::nullopt, std::nullopt, true);
    if (!stored.ok() || !*stored) {
        std::fprintf(stderr, "home_updates: storing %s failed\n", item.fileName->c_str());
        std::abort();
    }
    return **stored;
}

struct Burst {
    double totalMs = 0;
    double longestStallMs = 0;
};

// Posts one notification per tile from a thread of its own and pumps the main queue until the
// update queue has run every job and the last batch is done.
Burst burst(HeadlessHost& host, HomeVC& vc, const std::vector<DisplayMediaItem>& tiles) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto queue = vc.updateHomeCollectionQueue;
    auto semaphore = vc.collectionSemaphore;
    Burst result;
    auto start = Clock::now();
    std::thread scraper([&tiles, queue, semaphore, done] {
        for (const auto& tile : tiles)
            NotificationCenter::defaultCenter()->post(kMediaItemUpdated, nullptr, {{"newDisplayMediaItem", tile}});
        queue->async([semaphore, done] {
            semaphore->wait();
            semaphore->signal();
            *done = true;
            MainLoop::wakeUp();
        });
    });
    while (!done->load()) {
        auto pass = Clock::now();
        if (MainLoop::drain() == 0) {
            MainLoop::waitForWork(0.002);
            continue;
        }
        host.window()->layoutIfNeeded();
        result.longestStallMs = std::max(result.longestStallMs, ms(pass));
    }
    result.totalMs = ms(start);
    scraper.join();
    host.drain();
    return result;
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("home-updates");
    if (home.empty()) return 1;
    auto& lib = bench::largeLibrary();
    writeHomeSettings({std::nullopt, std::nullopt, true, true});
    registerAppInterfaceFiles();

    HeadlessHost host;
    auto vc = HomeVC::make();
    host.setRoot(vc);
    if (!MainLoop::runUntil([&] { return !vc->isRefreshingData && !vc->mediaHomeDisplayTypeSectionList.empty(); },
                            300)) {
        std::fprintf(stderr, "home_updates: the rows did not arrive\n");
        return 1;
    }
    host.window()->layoutIfNeeded();
    std::printf("screen: %zu rows shown\n", vc->mediaHomeDisplayTypeSectionList.size());

    // One notification, recorded: what the screen reads per notification.
    int next = 0;
    std::vector<DisplayMediaItem> first{storeNewMovie(lib, next++)};
    bench::recordedStoreFile = lib.storePath;
    {
        std::lock_guard lock(bench::recordedMutex);
        bench::recorded.clear();
    }
    bench::recording = true;
    burst(host, *vc, first);
    bench::recording = false;
    std::printf("one notification: the store ran %zu read statements (%zu writes left out)\n",
                bench::recorded.size(), bench::skippedWrites);
    if (bench::recorded.empty()) {
        std::fprintf(stderr, "home_updates: no statement was recorded\n");
        return 1;
    }
    printShapes(bench::recorded);
    bench::Replay replay(lib.storePath, bench::recorded, bench::tileRecordColumns());
    std::printf("replay: %zu rows per notification\n", replay.run());

    const int burstCount = burstSize();
    std::vector<double> store, sqlite, stalls;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<DisplayMediaItem> tiles;
        for (int i = 0; i < burstCount; ++i) tiles.push_back(storeNewMovie(lib, next++));
        auto storeRun = [&] {
            auto b = burst(host, *vc, tiles);
            store.push_back(b.totalMs);
            stalls.push_back(b.longestStallMs);
        };
        auto sqliteRun = [&] {
            auto start = Clock::now();
            size_t rows = 0;
            for (int i = 0; i < burstCount; ++i) rows += replay.run();
            sqlite.push_back(ms(start));
            if (rows == 0) std::abort();
        };
        if (run % 2) {
            sqliteRun();
            storeRun();
        } else {
            storeRun();
            sqliteRun();
        }
        std::printf("run %d: burst %.1f ms, sqlite %.1f ms, longest main stall %.2f ms\n", run, store.back(),
                    sqlite.back(), stalls.back());
    }
    const double ratio = bench::median(store) / bench::median(sqlite);
    std::printf("\n%-38s %10s %10s %8s %12s\n", "scrape burst (20 000 items)", "screen ms", "sqlite ms", "ratio",
                "main stall");
    const std::string label = std::to_string(burstCount) + " kMediaItemUpdated, all rows";
    std::printf("%-38s %10.1f %10.1f %7.2fx %9.2f ms%s\n", label.c_str(), bench::median(store),
                bench::median(sqlite), ratio, bench::median(stalls), ratio > 3 ? "  (over 3x)" : "");
    bench::summaryRow("home_updates_burst_" + std::to_string(burstCount) + "_20000", store, sqlite, "ms");
    bench::summaryValue("home_updates_longest_main_stall_ms", stalls, "ms");
    vc.reset();
    fs::remove_all(home);
    return 0;
}
