// Opening the playlists grid and the genres grid against SQLite's C API reading the same rows.
//
// 2 000 playlists and a library of 20 000 titles over eight genres are written through the
// store. Each run opens a new grid on the headless host and times it from the view's load to
// its first rendered frame (the tiles laid out and drawn). The peer is one prepared statement
// on a plain connection to the same file: the playlists by create date, newest first, and the
// distinct genres of the visible items with their counts, stepped and read column by column.
// The two take turns; the figures are the per-run ratios' medians. With TYPE_GRID_PARTS set,
// the store's two reads alone are timed first, to tell the store's share from the grid's.

#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/MovieLibrarySeed.h"

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/MediaTypeListVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTitles = 20000, kPlaylists = 2000, kRuns = 5;

void seed() {
    bench::seedMovieLibrary(bench::MovieLibrary{kTitles, false, 7, kPlaylists});
    std::printf("library: %d titles, %d playlists\n", kTitles, kPlaylists);
}

size_t peerRun(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "type_grid: %s\n%s\n", sqlite3_errmsg(db), sql);
        std::abort();
    }
    size_t rows = 0;
    volatile size_t sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c)
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) sink = sink + size_t(sqlite3_column_bytes(stmt, c));
            else sink = sink + size_t(sqlite3_column_int64(stmt, c));
    }
    sqlite3_finalize(stmt);
    return rows;
}

const char* kPlaylistsSQL = "SELECT * FROM PlaylistEntity ORDER BY createDate DESC";
const char* kGenresSQL =
    "SELECT g.name, COUNT(DISTINCT m.pk) FROM GenresInfoEntity g JOIN GenresInfoEntity_movies j ON j.a = g.pk "
    "JOIN MediaItemEntity m ON m.movieInfo = j.b WHERE g.name IS NOT NULL AND m.isEnable = 1 AND m.isPrivacy = 0 "
    "AND m.fileSourceID IS NOT NULL GROUP BY g.name ORDER BY g.name";

// From the view's load to the first frame drawn with the tiles; the grid's element count.
std::pair<double, size_t> openGrid(HeadlessHost& host, MediaDisplayType type) {
    auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    host.setRoot(nav);
    host.drain();
    auto grid = std::dynamic_pointer_cast<MediaTypeListVC>(
        UIStoryboard::named("MediaTypeListVC")->instantiateInitialViewController());
    grid->displayType = type;
    const auto start = Clock::now();
    nav->pushViewController(grid, false);
    MainLoop::runUntil([&] { return grid->loadsInFlight() == 0 && !grid->isLoading; }, 600);
    host.drain();
    if (!host.snapshot()) std::abort();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {ms, grid->displayItems.size()};
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("type-grid");
    if (home.empty()) return 1;
    bench::RemovedAtExit cleanup{home};
    seed();
    registerMediaTypeListInterfaceFiles();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(bench::storePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    HeadlessHost host;
    if (std::getenv("TYPE_GRID_PARTS")) {
        for (int i = 0; i < 3; ++i) {
            auto t0 = Clock::now();
            auto all = LocalDBManager::shared().fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
            auto t1 = Clock::now();
            auto groups = LocalDBManager::shared().getDisplayMediaItemGroup(MediaGroupType::Genres, 0, true);
            auto t2 = Clock::now();
            std::printf("fetch playlists %.1f ms (%zu), genres %.1f ms (%zu)\n",
                        std::chrono::duration<double, std::milli>(t1 - t0).count(), all.ok() ? all->size() : 0,
                        std::chrono::duration<double, std::milli>(t2 - t1).count(), groups.size());
        }
    }
    struct Figure {
        const char* name;
        MediaDisplayType type;
        const char* sql;
    };
    for (const auto& f : {Figure{"type_grid_playlists_2000", MediaDisplayType::playlists, kPlaylistsSQL},
                          Figure{"type_grid_genres_20000", MediaDisplayType::byGenres, kGenresSQL}}) {
        std::vector<double> store, sqlite;
        openGrid(host, f.type);  // warms both sides' caches
        peerRun(db, f.sql);
        for (int run = 0; run < kRuns; ++run) {
            const auto [ms, shown] = openGrid(host, f.type);
            store.push_back(ms);
            const auto start = Clock::now();
            const size_t rows = peerRun(db, f.sql);
            sqlite.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (rows != shown) {
                std::fprintf(stderr, "type_grid: %s: %zu rows against %zu tiles\n", f.name, rows, shown);
                return 1;
            }
        }
        bench::summaryRow(f.name, store, sqlite, "ms");
    }
    sqlite3_close(db);
    return 0;
}
