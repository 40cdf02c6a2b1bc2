// The cloud media-item writers against the loopback metadata-proxy fake.
//
// cloud_items_save_5000: 5,000 media items created on another device (2,000 movies, and
// episodes of 100 shows over 3 seasons) saved through saveCloudMediaItemsToLocal, against the
// same TMDB requests made directly with the proxy client (one per movie, one per show and
// season) plus the same inserts through saveNewMediaItem, into a fresh store each time. The
// proxy answers at once. Runs alternate the writer and the direct path; the ratio is the
// writer's overhead.
//
// cloud_relink_read_p95: the 95th percentile of a small store read (one item by id) on the
// main thread while an update batch of 200 metadata changes waits on a proxy that answers
// after 2 s, against the same reads with the store idle, in the same run.

#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Corvane_iOS/Sync/CloudMediaItemWriters.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchSummary.h"
#include "tests/support/ScrapperProxyFake.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// Episodes come to 100 x 3 x 10 = 3,000. Ten episodes share one show and season, so the direct
// path needs 2,000 movie requests and 300 season requests for the 5,000 items.
constexpr int kMovies = 2000, kShows = 100, kSeasons = 3, kEpisodes = 10; // 2,000 + 3,000 items
constexpr int kRuns = 2;
// The 200 re-linked items spread evenly over four seasons, 50 episodes apiece, so the batch
// depends on four different delayed proxy paths.
constexpr int kRelinkItems = 200, kRelinkSeasons = 4;

double since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The ids derive from the movie id, so two movies share no cast member or collection. One movie in
// ten has a collection: id 20 gets collection 90020, while id 7 gets null.
json movieData(int64_t id) {
    return {{"id", id},
            {"title", "Movie " + std::to_string(id)},
            {"genres", json::array({{{"id", 18}, {"name", "Drama"}}})},
            {"credits",
             {{"cast",
               json::array({{{"id", 5000 + id}, {"credit_id", "c" + std::to_string(id)}, {"name", "A"}}})},
              {"crew", json::array()}}},
            {"belongs_to_collection", id % 10 ? json(nullptr) : json{{"id", 90000 + id}, {"name", "C"}}}};
}
// The season id packs show and season into one number: show 10001, season 2 gives 1000102. That
// stays unique while season numbers are below 100. The episode list is left empty, so episode
// numbers come from the cloud items alone.
json showData(int64_t id, int64_t season) {
    return {{"tv",
             {{"id", id},
              {"name", "Show " + std::to_string(id)},
              {"genres", json::array({{{"id", 18}, {"name", "Drama"}}})}}},
            {"season_numbers", json::array({season})},
            {"current_season",
             {{"id", id * 100 + season}, {"season_number", season}, {"episodes", json::array()}}}};
}
// Wraps the data in the envelope with code 0 that the client is given for both movies and shows.
// Without a delay argument the duration is zero; relinkReads passes 2 s.
ScrapperProxyFake::Response answer(const json& data, std::chrono::milliseconds delay = {}) {
    auto r = ScrapperProxyFake::Response::json(json{{"code", 0}, {"data", data}}.dump());
    r.delay = delay;
    return r;
}

// Holds what the two benchmarks share: one proxy, one client, and one provider and source whose
// ids the generated items carry. Stores are made per run by freshStore, so rows saved in one run
// are not there in the next.
struct Bench {
    std::string dir;
    // Answers go out at once, as from a real server, so that the figure times the writer.
    struct AnswersAtOnce {
        // Members are constructed in declaration order, so this switch is set before the proxy
        // below exists. Moving it after the proxy would change that order.
        AnswersAtOnce() { DriveFake::sendAnswersAtOnce(true); }
    } answersAtOnce;
    ScrapperProxyFake proxy;
    std::shared_ptr<ScrapperServerApiV2> client;
    FileSourceProvider provider;
    FileSource source;
    // Counts the stores made so far and numbers their files, so two stores of one process never
    // share a path.
    int stores = 0;

    Bench() {
        // The process id keeps two benches running at the same time out of each other's directory.
        dir = (fs::temp_directory_path() / ("lumora-bench-cloud-items-" + std::to_string(getpid()))).string();
        fs::create_directories(dir + "/home");
        setenv("LUMORA_HOME", (dir + "/home").c_str(), 1);
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        UserDefaults::standard()->set(rawValue(LocalLanguageType::lt_English), kLocalLanguageTypeKey);
        // The proxy's host name is mapped to the loopback address in the shared resolver cache, so
        // a lookup that goes through this cache finds the fake. This has to come before the first
        // request of the client.
        auto& cache = DNSResolver::shared().resolvedCached;
        cache->set(proxy.hostName(), std::string("127.0.0.1"));
        cache->get(proxy.hostName());
        client = ScrapperServerApiV2::make(
            {proxy.apiHost(), ScrapperProxyFake::apiKey(), ScrapperProxyFake::apiKeySecret()});
        // One answer is registered per path the items can ask for: movies 1 to 2000 and shows
        // 10001 to 10100 with seasons 1 to 3. Show 20000 is left to relinkReads, which registers
        // it with a delay.
        for (int m = 1; m <= kMovies; ++m)
            proxy.serve("GET", "movie/" + std::to_string(m), answer(movieData(m)));
        for (int s = 1; s <= kShows; ++s)
            for (int season = 1; season <= kSeasons; ++season)
                proxy.serve("GET", "tv/" + std::to_string(10000 + s) + "/season/" + std::to_string(season),
                            answer(showData(10000 + s, season)));
        // The source points at the provider by id, and item() copies both ids into the items, so
        // these must be set before items or stores are made.
        provider.id = UUID();
        provider.name = "NAS";
        provider.type = FileSourceProviderType::WebDAV;
        source.id = UUID();
        source.name = "Movies";
        source.path = "/Movies";
        source.providerId = provider.id;
        source.providerType = FileSourceProviderType::WebDAV;
    }
    ~Bench() {
        std::error_code ec;
        // The overload with an error code is used because a destructor must not throw; a failed
        // removal leaves the directory behind.
        fs::remove_all(dir, ec);
    }

    // Gives the caller an empty database that already holds the provider and source rows. Both
    // timed paths start from here, before their clocks start, so set-up cost is in neither figure.
    std::unique_ptr<LocalDBManager> freshStore() {
        auto path = dir + "/store-" + std::to_string(++stores) + ".sqlite";
        auto store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", path));
        SyncCloudPushes::installOn(*store);
        auto ctx = store->managedContext();
        ctx->performAndWait([&] {
            ctx->insertNew<FileSourceProviderEntity>()->fill(provider);
            ctx->insertNew<FileSourceEntity>()->fill(source);
        });
        store->coreDataStack().saveContext();
        // The engine is a shared object that outlives the individual stores, so its cached sources
        // are reloaded for the new one. This follows the save, so the two rows are already written
        // when it reads.
        SyncEngine::shared().refreshCachedFileSources(store.get());
        return store;
    }

    // A new UUID per call makes items distinct even when n repeats. Both dates start at
    // 1700000000, which lets relinkReads make an item newer by raising them.
    CloudSyncMediaItem item(int n) {
        CloudSyncMediaItem v;
        v.id = UUID();
        v.fileSourceID = source.id;
        v.fileSourceProviderID = provider.id;
        v.fileSourceProviderType = FileSourceProviderType::WebDAV;
        v.updateDate = Date(1700000000);
        v.metadataUpdateDate = Date(1700000000);
        v.isEnable = true;
        v.fileName = "file-" + std::to_string(n) + ".mkv";
        // The path is built from fileName, so the name must be assigned first: n = 7 gives
        // /Movies/file-7.mkv.
        v.path = "/Movies/" + *v.fileName;
        v.realPath = v.path;
        return v;
    }
    // One counter runs through both loops, so movies take files 1 to 2000 and episodes 2001 to
    // 5000. The first episode, show 10001 season 1 episode 1, is file-2001.mkv. The list is built
    // once in main and reused, so both paths save identical ids.
    std::vector<CloudSyncMediaItem> newItems() {
        std::vector<CloudSyncMediaItem> items;
        int n = 0;
        for (int m = 1; m <= kMovies; ++m) {
            auto v = item(++n);
            v.type = MediaType::Movie;
            v.tmdbMovieId = m;
            items.push_back(v);
        }
        for (int s = 1; s <= kShows; ++s)
            for (int season = 1; season <= kSeasons; ++season)
                for (int e = 1; e <= kEpisodes; ++e) {
                    auto v = item(++n);
                    v.type = MediaType::TV;
                    v.tmdbTVId = 10000 + s;
                    v.seasonNumber = season;
                    v.episodeNumber = e;
                    items.push_back(v);
                }
        return items;
    }

    double throughWriter(const std::vector<CloudSyncMediaItem>& items) {
        auto store = freshStore();
        CloudMediaItemWriters writers(*store, client);
        // The completion captures this semaphore by reference, so the function must not return
        // before the wait is over. This thread is blocked meanwhile, so a completion that needed
        // it to run would never arrive.
        DispatchSemaphore done(0);
        auto start = SteadyClock::now();
        writers.saveCloudMediaItemsToLocal(items, [&](bool) { done.signal(); });
        done.wait();
        return since(start);
    }

    // The same requests and inserts without the writer.
    double direct(const std::vector<CloudSyncMediaItem>& items) {
        auto store = freshStore();
        // Keeps the season answers, keyed like "10001 - 2". Episodes 2 to 10 of a season reuse the
        // record fetched for episode 1, which keeps the request count at one per show and season.
        std::map<std::string, TMDBTVInfo> shows;
        auto start = SteadyClock::now();
        for (const auto& cloud : items) {
            MediaItem media = cloud.toMediaItem();
            std::optional<MediaItemTVInfo> tv;
            if (cloud.tmdbMovieId) {
                // Turns the asynchronous request into a blocking one, so the direct path has a
                // single request in flight. The callback stores the record before it signals; the
                // other way round, this thread could read it too early.
                DispatchSemaphore got(0);
                std::optional<TMDBMovieInfo> record;
                client->getMovieInfo(*cloud.tmdbMovieId, [&](std::optional<TMDBMovieInfo> r) {
                    record = std::move(r);
                    got.signal();
                });
                got.wait();
                if (record) media.movieInfo = MediaItemMovieInfo::fromTmdbMovie(*record);
            } else if (cloud.tmdbTVId) {
                auto key = std::to_string(*cloud.tmdbTVId) + " - " + std::to_string(cloud.seasonNumber);
                auto found = shows.find(key);
                if (found == shows.end()) {
                    DispatchSemaphore got(0);
                    std::optional<TMDBTVInfo> record;
                    client->getTVInfoWithSeasonNumber(*cloud.tmdbTVId, cloud.seasonNumber, false,
                                                      [&](std::optional<TMDBTVInfo> r) {
                                                          record = std::move(r);
                                                          got.signal();
                                                      });
                    got.wait();
                    // Just successful answers are remembered. After an empty one, found stays at
                    // the end, the item is saved without TV info, and the next episode of that
                    // season asks again.
                    if (record) found = shows.emplace(key, *record).first;
                }
                if (found != shows.end()) tv = MediaItemTVInfo::fromTmdbTV(found->second);
            }
            store->saveNewMediaItem(media, tv, std::nullopt, true);
        }
        return since(start);
    }

    // Reads of one item by id from this thread, each timed, until `until` says stop (or `count`).
    static std::vector<double> reads(LocalDBManager& store, const UUID& id,
                                     const std::function<bool()>& until, size_t count) {
        // Times are in milliseconds. The stop condition is checked before a read and not during
        // it, so the last read may end after the batch has finished, and a condition that is true
        // at once gives an empty list.
        std::vector<double> times;
        while (times.size() < count && !until()) {
            auto start = SteadyClock::now();
            store.fetchMediaItem(id, false);
            times.push_back(since(start) * 1e3);
        }
        return times;
    }
    // Takes a copy because it sorts. The index is rounded down: 30 values give 28.5, so
    // values[28], the second largest. An empty list gives NAN instead of an index below zero.
    static double p95(std::vector<double> values) {
        if (values.empty()) return NAN;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, size_t(values.size() * 0.95))];
    }

    // One run: the p95 read time while a batch waits, and with the store idle.
    std::pair<double, double> relinkReads() {
        // Season answers are held back for 2 s, which is the window in which the busy reads run.
        for (int s = 0; s < kRelinkSeasons; ++s)
            proxy.serve("GET", "tv/20000/season/" + std::to_string(s + 1),
                        answer(showData(20000, s + 1), std::chrono::milliseconds(2000)));
        auto store = freshStore();
        std::vector<CloudSyncMediaItem> moved;
        for (int i = 0; i < kRelinkItems; ++i) {
            auto v = item(i);
            // The item is first saved without a TMDB id. The copy changed below keeps the same
            // UUID but has later dates and a show, so the batch presents it as a newer version of
            // a stored row.
            store->saveNewMediaItem(v.toMediaItem(), std::nullopt, std::nullopt, true);
            v.updateDate = Date(1700001000);
            v.metadataUpdateDate = Date(1700001000);
            v.tmdbTVId = 20000;
            // Season and episode come from remainder and quotient, so no pair repeats: i = 5 gives
            // season 2 episode 2, and i = 199 gives season 4 episode 50.
            v.seasonNumber = 1 + i % kRelinkSeasons;
            v.episodeNumber = 1 + i / kRelinkSeasons;
            moved.push_back(v);
        }
        // The item read is itself part of the batch, so the reads touch a row that the update is
        // about to change.
        const UUID probe = moved.front().id;
        CloudMediaItemWriters writers(*store, client);
        // Atomic because the completion may set it on another thread while the read loop polls it.
        // It is set before the signal, so once the wait below returns the callback no longer needs
        // these locals.
        std::atomic<bool> finished{false};
        DispatchSemaphore done(0);
        writers.updateCloudMediaItemsToLocal(moved, [&](bool) {
            finished = true;
            done.signal();
        });
        // There is no cap on the count, so the batch's completion alone ends these reads. If the
        // batch were done before the update call returned, the list would be empty and its p95
        // NAN.
        auto busy = reads(
            *store, probe, [&] { return finished.load(); }, SIZE_MAX);
        done.wait();
        // Takes at least 1,000 idle reads, or as many as the busy phase had, so the idle
        // percentile does not rest on a smaller sample.
        auto idle = reads(
            *store, probe, [] { return false; }, std::max<size_t>(busy.size(), 1000));
        return {p95(busy), p95(idle)};
    }
};

} // namespace

int main() {
    Bench bench;
    auto items = bench.newItems();
    std::vector<double> writer, direct;
    for (int run = 0; run < kRuns; ++run) {
        // Run 0 starts with the writer and run 1 with the direct path, so an advantage from going
        // second, such as warm caches, does not fall to one side.
        if (run % 2 == 0) {
            writer.push_back(bench.throughWriter(items));
            direct.push_back(bench.direct(items));
        } else {
            direct.push_back(bench.direct(items));
            writer.push_back(bench.throughWriter(items));
        }
    }
    std::printf("\ncloud media items (medians of %d runs in turns):\n", kRuns);
    std::printf("  %-44s writer %8.3f s  direct %8.3f s\n", "save 5 000 new items", bench::median(writer),
                bench::median(direct));
    bench::summaryRow("cloud_items_save_5000", writer, direct, "s");

    std::vector<double> busy, idle;
    for (int run = 0; run < kRuns; ++run) {
        auto [b, i] = bench.relinkReads();
        busy.push_back(b);
        idle.push_back(i);
    }
    std::printf("  %-44s busy %8.4f ms  idle %8.4f ms\n", "p95 item read while 200 re-links wait",
                bench::median(busy), bench::median(idle));
    bench::summaryRow("cloud_relink_read_p95", busy, idle, "ms");
    return 0;
}
