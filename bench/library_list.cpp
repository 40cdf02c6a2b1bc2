// The library list's load against SQLite's C API reading the same rows in the same order.
//
// A generated library of 20 000 titles (movies with genres, ratings, release dates) is written
// through the store. The list of all movies is loaded under each sort type and direction, and
// the list of one genre: the time from loadDisplayMediaItems() to the reloaded, laid-out view.
// The peer is one prepared statement with the sort's ORDER BY on a plain connection to the same
// file (the name sort through an ICU collator registered on that connection), stepped and read
// column by column. The two take turns; the figures are the per-run ratios' medians. The
// longest main-queue stall seen during the store's loads is printed too.

#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/MovieLibrarySeed.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTitles = 20000, kRuns = 3;

void seed() {
    bench::seedMovieLibrary(bench::MovieLibrary{kTitles, true, 0, 0});
    std::printf("library: %d titles\n", kTitles);
}

// ---- the peer: one statement per list

int icuCompare(void* collator, int n1, const void* s1, int n2, const void* s2) {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(s1), n1,
                            static_cast<const char*>(s2), n2, &status);
}

class Peer {
public:
    explicit Peer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(nullptr, &status);
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        if (U_FAILURE(status)) std::abort();
        sqlite3_create_collation_v2(db_, "icu", SQLITE_UTF8, collator_, icuCompare, nullptr);
    }
    ~Peer() {
        sqlite3_close(db_);
        ucol_close(collator_);
    }
    // Prepared once, stepped, every column read; the number of rows.
    size_t run(const std::string& sql, const std::vector<std::string>& text = {}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "library_list: %s\n%s\n", sqlite3_errmsg(db_), sql.c_str());
            std::abort();
        }
        for (size_t i = 0; i < text.size(); ++i) sqlite3_bind_text(stmt, int(i + 1), text[i].c_str(), -1, SQLITE_TRANSIENT);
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

private:
    sqlite3* db_ = nullptr;
    UCollator* collator_ = nullptr;
};

std::string orderBy(MediaSortType sort, MediaSortOrderType order) {
    const char* dir = order == MediaSortOrderType::ascending ? "ASC" : "DESC";
    switch (sort) {
    case MediaSortType::dateAdded: return std::string("m.fileCreateDate ") + dir;
    case MediaSortType::releaseDate: return std::string("mv.releaseDate IS NULL, mv.releaseDate ") + dir;
    case MediaSortType::resourceName: return std::string("mv.name COLLATE icu ") + dir;
    case MediaSortType::rating: return std::string("mv.voteAverage = 0, mv.voteAverage ") + dir;
    }
    return "m.fileCreateDate DESC";
}

std::string moviesSQL(MediaSortType sort, MediaSortOrderType order, bool genre) {
    std::string sql = "SELECT m.*, mv.* FROM MediaItemEntity m JOIN MovieInfoEntity mv ON m.movieInfo = mv.pk "
                      "WHERE m.isEnable = 1 AND m.isPrivacy = 0 AND m.fileSourceID IS NOT NULL";
    if (genre)
        sql += " AND m.movieInfo IN (SELECT j.b FROM GenresInfoEntity_movies j JOIN GenresInfoEntity g ON g.pk = j.a "
               "WHERE g.name = ?)";
    return sql + " ORDER BY " + orderBy(sort, order);
}

// ---- the store side: the list on the headless host

struct Screen {
    HeadlessHost host;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<MediaListVC> list;
    double longestStall = 0;

    explicit Screen(std::shared_ptr<MediaListVC> screen) : list(std::move(screen)) {
        nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        host.setRoot(nav);
        host.drain();
        nav->pushViewController(list, false);
        settle();
    }
    void settle() {
        // Pumps as the app's loop does, a pass at a time: the longest pass that ran main-queue
        // work is the longest stall. Idle waits between passes are no stall, and are not timed.
        const auto deadline = Clock::now() + std::chrono::seconds(600);
        while (!(list->loadsInFlight() == 0 && !list->isLoading) && Clock::now() < deadline) {
            const auto start = Clock::now();
            if (MainLoop::drain() > 0)
                longestStall = std::max(longestStall, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            else
                MainLoop::waitForWork(0.005);
        }
        list->view()->layoutIfNeeded();
        list->listCollectionView->layoutIfNeeded();
    }
    double load() {
        const auto start = Clock::now();
        list->loadDisplayMediaItems();
        settle();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

const char* sortName(MediaSortType s) {
    switch (s) {
    case MediaSortType::dateAdded: return "date_added";
    case MediaSortType::releaseDate: return "release_date";
    case MediaSortType::resourceName: return "name";
    case MediaSortType::rating: return "rating";
    }
    return "?";
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("library-list");
    if (home.empty()) return 1;
    // The generated library and its copy take about 100 MB.
    bench::RemovedAtExit cleanup{home};
    seed();
    Peer peer(bench::storePath());
    double stall = 0;
    {
        Screen screen(std::make_shared<MediaListVC>(MediaDisplayType::allMovies, std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt));
        for (auto sort : settingsEnumAllCases<MediaSortType>())
            for (auto order : {MediaSortOrderType::ascending, MediaSortOrderType::descending}) {
                CXDefaults::set(rawValue(sort), "mediaSortType");
                CXDefaults::set(rawValue(order), "mediaSortOrderType");
                const auto sql = moviesSQL(sort, order, false);
                std::vector<double> store, sqlite;
                screen.load();  // warms both sides' caches
                peer.run(sql);
                for (int run = 0; run < kRuns; ++run) {
                    store.push_back(screen.load());
                    const auto start = Clock::now();
                    const size_t rows = peer.run(sql);
                    sqlite.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (rows != screen.list->displayMediaItems.size()) {
                        std::fprintf(stderr, "library_list: %zu rows against %zu items\n", rows,
                                     screen.list->displayMediaItems.size());
                        return 1;
                    }
                }
                bench::summaryRow(std::string("library_list_all_movies_") + sortName(sort) +
                                      (order == MediaSortOrderType::ascending ? "_asc" : "_desc") + "_20000",
                                  store, sqlite, "ms");
            }
        stall = screen.longestStall;
    }
    {
        CXDefaults::set(int64_t{0}, "mediaSortType");
        CXDefaults::set(int64_t{1}, "mediaSortOrderType");
        DisplayMediaItemGroup drama;
        drama.type = MediaGroupType::Genres;
        drama.name = "Drama";
        Screen screen(std::make_shared<MediaListVC>(MediaDisplayType::byGenres, std::nullopt, drama, std::nullopt,
                                                    std::nullopt, std::nullopt));
        const auto sql = moviesSQL(MediaSortType::dateAdded, MediaSortOrderType::descending, true);
        std::vector<double> store, sqlite;
        screen.load();
        peer.run(sql, {"Drama"});
        for (int run = 0; run < kRuns; ++run) {
            store.push_back(screen.load());
            const auto start = Clock::now();
            const size_t rows = peer.run(sql, {"Drama"});
            sqlite.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (rows != screen.list->displayMediaItems.size()) {
                std::fprintf(stderr, "library_list: genre %zu rows against %zu items\n", rows,
                             screen.list->displayMediaItems.size());
                return 1;
            }
        }
        bench::summaryRow("library_list_genre_20000", store, sqlite, "ms");
        stall = std::max(stall, screen.longestStall);
    }
    std::printf("longest main-queue stall during the loads: %.1f ms\n", stall);
    bench::summaryValue("library_list_longest_main_stall_ms", {stall}, "ms");
    return 0;
}
