// The library search against the sqlite3 command running the same seven substring matches.
//
// A generated library of 50 000 media items (movies, some in collections; shows with episodes;
// plain videos) and 20 000 people is written through the store. For a key that matches many
// items and one that matches none, the time from the end of editing (searchDidEnd) to the
// reloaded, laid-out results is taken on the headless host; the peer is the sqlite3 command on
// a copy of the same database running the file, movie, local movie, collection, show, local
// show and person matches as instr() on lower-cased names, started and waited for in the same
// run. The figures are the per-run ratios' medians.

#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Search/HomeSearchVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The parts must add up to 50 000, because the printed total and the summary row names spell that
// number out: 24000 movies + 1000 shows * 20 episodes + 6000 videos.
constexpr int kMovies = 24000, kShows = 1000, kEpisodes = 20, kVideos = 6000, kPeople = 20000, kRuns = 3;
static_assert(kMovies + kShows * kEpisodes + kVideos == 50000);

// Takes the first store description, so the container must have at least one. The backup in main
// reads this path, and the peer's copy and scripts are named after it.
std::string storePath() {
    return LocalDBManager::shared().coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
}

// Empties the store first, so the counts hold whatever was there before. All rows go in within one
// performAndWait block and reach the file in the single save after it; a failed step aborts, since
// timings over a partial library would mean nothing.
void seed() {
    auto& manager = LocalDBManager::shared();
    if (!emptyStore(manager)) std::abort();
    auto provider = manager.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"), std::nullopt);
    auto source = manager.addFileSource("Media", "/media", *provider, std::string("media"));
    if (!source) std::abort();
    auto ctx = manager.managedContext();
    int files = 0;
    // Inserts one file row and returns it, so that the caller can link it to its movie or show.
    // The shared counter makes each file a minute older than the one before (the third is dated
    // 120 s before 1.7e9), so no two have the same date.
    auto item = [&](const std::string& name, MediaType type) {
        MediaItem m;
        m.fileName = name;
        m.path = m.realPath = "/media/" + name;
        m.fileSourceID = source->id;
        m.fileSourceProviderID = source->providerId;
        m.fileSourceProviderType = FileSourceProviderType::SMB;
        m.type = type;
        m.fileCreateDate = Date(1.7e9 - 60.0 * files++);
        m.createDate = m.updateDate = m.fileCreateDate;
        auto row = ctx->insertNew<MediaItemEntity>();
        row->fill(m);
        return row;
    };
    ctx->performAndWait([&] {
        std::vector<std::shared_ptr<MovieCollectionInfoEntity>> collections;
        for (int c = 0; c < 500; ++c) {
            MediaItemMovieCollectionInfo record;
            record.name = "Saga " + std::to_string(c);
            record.tmdbID = c + 1;
            auto row = ctx->insertNew<MovieCollectionInfoEntity>();
            row->fill(record);
            collections.push_back(row);
        }
        for (int m = 0; m < kMovies; ++m) {
            MediaItemMovieInfo record;
            record.tmdbID = m + 1;
            // Every third title holds "Night": the key that matches many.
            record.name = (m % 3 ? "Movie " : "Night Movie ") + std::to_string(m);
            record.originalName = "Original " + std::to_string(m);
            auto movie = ctx->insertNew<MovieInfoEntity>();
            movie->fill(record);
            // Every tenth movie joins a collection, 2400 in all, and the index wraps at 500: movie
            // 4990 goes to collection 499 and movie 5000 back to collection 0. The first 400
            // collections get five movies, the rest four.
            if (m % 10 == 0) movie->setCollection(collections[size_t(m / 10) % collections.size()]);
            item("movie-" + std::to_string(m) + ".mkv", MediaType::Movie)->setMovieInfo(movie);
        }
        for (int s = 0; s < kShows; ++s) {
            MediaItemTVInfo record;
            record.tmdbID = 500000 + s;
            // Every fourth show holds "Night", which makes 250 shows. Their 5000 episodes can
            // match only through the joined show, as the file names below do not contain the word.
            record.name = (s % 4 ? "Show " : "Night Show ") + std::to_string(s);
            auto show = ctx->insertNew<TVInfoEntity>();
            show->fill(record);
            for (int e = 0; e < kEpisodes; ++e) {
                auto episode = item("show-" + std::to_string(s) + ".S01E" + std::to_string(e + 1) + ".mkv", MediaType::TV);
                episode->setTvInfo(show);
            }
        }
        // Every fifth clip, 1200 in all, has "night" in its file name and no linked record, so
        // these exercise the plain file name match.
        for (int v = 0; v < kVideos; ++v) item("clip-" + std::to_string(v) + (v % 5 ? ".mp4" : "-night.mp4"), MediaType::Video);
        for (int p = 0; p < kPeople; ++p) {
            MediaItemPersonInfo person;
            person.tmdbID = 900000 + p;
            // "Knight" contains "night" in the middle of a word, so these 2858 people are found by
            // a substring match but not by a whole-word or prefix one.
            person.name = (p % 7 ? "Person " : "Knight Person ") + std::to_string(p);
            ctx->insertNew<PersonInfoEntity>()->fill(person);
        }
    });
    if (!manager.coreDataStack().saveContext()) std::abort();
    std::printf("library: 50000 media items, %d people\n", kPeople);
}

// The seven matches as the sqlite3 command runs them, each counting its rows.
std::string peerScript(const std::string& key) {
    // A quote inside an SQL string literal is written twice, so a key such as o'b becomes o''b;
    // unescaped, it would end the literal early.
    std::string k;
    for (char c : key) k += c == '\'' ? std::string("''") : std::string(1, c);
    // Goes into the six media queries. The person query has no such filter.
    const std::string visible = "m.isEnable = 1 AND m.isPrivacy = 0";
    // instr() gives a 1-based position, or 0 when the text is absent. For a NULL column it gives
    // NULL, which does not count as a match but still lets the other side of an OR match.
    auto match = [&](const std::string& column) { return "instr(lower(" + column + "), lower('" + k + "')) > 0"; };
    return "SELECT count(*) FROM MediaItemEntity m WHERE " + visible + " AND " + match("m.fileName") + ";\n" +
           "SELECT count(*) FROM MediaItemEntity m JOIN MovieInfoEntity v ON m.movieInfo = v.pk WHERE " + visible +
           " AND (" + match("v.name") + " OR " + match("v.originalName") + ");\n" +
           "SELECT count(*) FROM MediaItemEntity m JOIN LocalMovieInfoEntity v ON m.localMovieInfo = v.pk WHERE " +
           visible + " AND (" + match("v.name") + " OR " + match("v.originalName") + ");\n" +
           "SELECT count(*) FROM MediaItemEntity m JOIN MovieInfoEntity v ON m.movieInfo = v.pk JOIN "
           "MovieCollectionInfoEntity c ON v.collection = c.pk WHERE " + visible + " AND " + match("c.name") + ";\n" +
           "SELECT count(*) FROM MediaItemEntity m JOIN TVInfoEntity v ON m.tvInfo = v.pk WHERE " + visible + " AND (" +
           match("v.name") + " OR " + match("v.originalName") + ");\n" +
           "SELECT count(*) FROM MediaItemEntity m JOIN LocalTVInfoEntity v ON m.localTVInfo = v.pk WHERE " + visible +
           " AND (" + match("v.name") + " OR " + match("v.originalName") + ");\n" +
           "SELECT count(*) FROM PersonInfoEntity p WHERE " + match("p.name") + ";\n";
}

// The clock covers the shell, the start of the process, opening the copy and all seven queries.
// The counts are thrown away.
double runPeer(const std::string& copy, const std::string& scriptPath) {
    const std::string command = "sqlite3 '" + copy + "' < '" + scriptPath + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "library_search: the sqlite3 command failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One screen serves every run of both keys, so building it is never part of a timing. The host is
// declared first and so is destroyed after the controllers.
struct Screen {
    HeadlessHost host;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<HomeSearchVC> search = std::make_shared<HomeSearchVC>();

    Screen() {
        nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        host.setRoot(nav);
        host.drain();
        nav->pushViewController(search, false);
        host.drain();
    }
    // The text is set before the clock starts, so only the work from searchDidEnd on is timed.
    double run(const std::string& key) {
        search->searchTextField->setText(key);
        const auto start = Clock::now();
        search->searchDidEnd(*search->searchTextField);
        // The search goes on after searchDidEnd returns, so the main loop is run here until the
        // controller reports no work in flight.
        MainLoop::runUntil([&] { return search->workInFlight() == 0; }, 600);
        // Layout is forced while the clock still runs; otherwise it would wait for a later pass
        // and the laid-out results would go uncounted.
        search->view()->layoutIfNeeded();
        search->listTableView->layoutIfNeeded();
        search->listCollectionView->layoutIfNeeded();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

} // namespace

// The bench's own home is entered before LocalDBManager::shared() is first used, because seed()
// empties the store it finds there. Seeding, the copy and the screen then follow in that order,
// each needing the one before.
int main() {
    const std::string home = bench::enterOwnHome("library-search");
    if (home.empty()) return 1;
    // The generated library and its copy take about 100 MB.
    bench::RemovedAtExit cleanup{home};
    seed();
    // The peer reads its own copy, so neither side finds the other's pages in the cache.
    const std::string copy = storePath() + ".peer-copy";
    {
        // The .backup command copies through SQLite itself, so it includes committed pages still
        // in a write-ahead log, which a plain copy of the main file would miss.
        const std::string command = "sqlite3 '" + storePath() + "' \".backup '" + copy + "'\"";
        if (std::system(command.c_str()) != 0) return 1;
    }
    Screen screen;
    // No generated name contains "zzqx", so that key shows the cost of looking through the names
    // without that of building results. The first word of each pair names the script file and the
    // summary row.
    for (const auto& [name, key] : std::vector<std::pair<std::string, std::string>>{{"many", "night"}, {"none", "zzqx"}}) {
        const std::string scriptPath = copy + "." + name + ".sql";
        if (FILE* out = std::fopen(scriptPath.c_str(), "w")) {
            std::fputs(peerScript(key).c_str(), out);
            std::fclose(out);
        }
        screen.run(key);  // warms both sides
        runPeer(copy, scriptPath);
        std::vector<double> store, sqlite;
        // The two sides alternate, so each pair of figures is taken close together and a slow
        // spell of the machine tends to affect both.
        for (int run = 0; run < kRuns; ++run) {
            store.push_back(screen.run(key));
            sqlite.push_back(runPeer(copy, scriptPath));
        }
        // Where the time goes: the store's search alone, on this thread.
        std::vector<double> storeOnly;
        // The callback drops the results, so comparing this figure with the screen's shows how
        // much goes to the controller and layout. It is printed but kept out of the summary.
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            LocalDBManager::shared().searchMediaItems(key, [](auto, auto) {});
            storeOnly.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("key \"%s\": the store's search alone %.1f ms (median)\n", key.c_str(), bench::median(storeOnly));
        std::printf("key \"%s\": %zu media results, %zu people\n", key.c_str(), screen.search->searchMediaResults.size(),
                    screen.search->searchCastsResults.size());
        bench::summaryRow("library_search_" + name + "_50000", store, sqlite, "ms");
    }
    return 0;
}
