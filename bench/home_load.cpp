// The home screen's full rebuild on a large library against the same SQL through SQLite's C API.
//
// A generated library of 20 000 media items (movies with genres, certifications, ratings,
// release dates and artwork or none; shows with seasons and episodes; plain videos; started and
// watched files; favourites and playlists) is written through the store, with all thirteen home
// rows enabled. The rebuild's reads (the enabled rows, the count per media type and the thirteen
// row queries with the arguments the home screen gives them) run through LocalDBManager. While
// the first of them runs, every statement the store's connection steps is recorded with its
// bound values (SQLite's statement trace); the C API side replays exactly those statements, in
// order, on its own connection to the same file, prepared beforehand, reading of every row the
// columns the tiles are built from, each by its type. Store and C API take turns over several runs (the order changes every run).
//
// The screen: HomeVC in the headless host, from its loadHomeData() (made by its first view load)
// to the first frame rendered with its rows installed, against the same replay in the same run.
// Then, as a breakdown, the longest main-thread frame while every row is scrolled sideways to its
// end (the list scrolled down to it first), with frame thumbnails cached and the artwork served
// by the loopback nginx, beside the same scroll with every picture already in the downloader's
// memory. The figures are the medians of the per-run ratios, lower is better.

#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/CoreData/TextFolding.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/Peers.h"
#include "tests/support/seed/HomeArtwork.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/LargeLibrary.h"
#include "bench/StatementReplay.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;

template <class T> void benchmark_keep(const T& value) { asm volatile("" : : "g"(&value) : "memory"); }

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- the store side: what the home screen's rebuild reads

constexpr int64_t kRowLimit = 15;

size_t rebuildReads(LocalDBManager& m) {
    std::vector<MediaDisplayType> rows;
    for (const auto& resource : m.fetchHomeResources(true)) {
        if (resource.resourceSectionType != ListSectionType::corvane) continue;
        for (const auto& row : resource.displayTypeList) rows.push_back(row.mediaDisplayType);
        break;
    }
    size_t items = m.getDisplayMediaItemCount().size();
    const auto added = MediaSortType::dateAdded;
    const auto down = MediaSortOrderType::descending;
    for (auto type : rows) {
        switch (type) {
        case MediaDisplayType::recentlyPlayed:
            items += m.fetchRecentlyPlayedDisplayItems(kRowLimit, false, added, down).size();
            break;
        case MediaDisplayType::recentlyAdd:
            items += m.fetchRecentlyAddedDisplayItems(kRowLimit, false, added, down).size();
            break;
        case MediaDisplayType::allMovies:
            items += m.fetchMovieDisplayItems(kRowLimit, false, CXSettings::mediaSortType(),
                                              CXSettings::mediaSortOrderType())
                         .size();
            break;
        case MediaDisplayType::allTVShows:
            items += m.fetchTVShowDisplayItems(kRowLimit, false, CXSettings::mediaSortType(),
                                               CXSettings::mediaSortOrderType())
                         .size();
            break;
        case MediaDisplayType::others:
            items += m.fetchOtherDisplayItems(kRowLimit, false, CXSettings::mediaSortType(),
                                              CXSettings::mediaSortOrderType())
                         .size();
            break;
        case MediaDisplayType::unwatched:
            items += m.fetchUnwatchedDisplayItems(kRowLimit, false, CXSettings::mediaSortType(),
                                                  CXSettings::mediaSortOrderType())
                         .size();
            break;
        case MediaDisplayType::watched:
            items += m.fetchWatchedDisplayItems(kRowLimit, false, CXSettings::mediaSortType(),
                                                CXSettings::mediaSortOrderType())
                         .size();
            break;
        case MediaDisplayType::favorite:
            items += m.fetchFavoriteDisplayItems(kRowLimit, false, added, down).size();
            break;
        case MediaDisplayType::playlists: {
            auto playlists = m.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending,
                                                 size_t(kRowLimit), false);
            items += playlists.ok() ? playlists->size() : 0;
            break;
        }
        case MediaDisplayType::byGenres:
            items += m.getDisplayMediaItemGroup(MediaGroupType::Genres, kRowLimit, false).size();
            break;
        case MediaDisplayType::byRating:
            items += m.getDisplayMediaItemGroup(MediaGroupType::Rating, kRowLimit, false).size();
            break;
        case MediaDisplayType::byReleaseDate:
            items += m.getDisplayMediaItemGroup(MediaGroupType::ReleaseDate, kRowLimit, false).size();
            break;
        case MediaDisplayType::byCertification:
            items += m.getDisplayMediaItemGroup(MediaGroupType::Certification, kRowLimit, false).size();
            break;
        }
    }
    return items;
}

// ---- the screen side

struct ScreenRun {
    double firstFrameMs = NAN;
    double longestScrollFrameMs = NAN;
    std::vector<DisplayMediaItem> tiles; // every tile the rows show
};

std::vector<DisplayMediaItem> tilesOf(const HomeVC& vc) {
    std::vector<DisplayMediaItem> out;
    for (const auto& section : vc.mediaHomeDisplayTypeSectionList)
        for (const auto& item : section.items)
            if (auto tile = std::any_cast<DisplayMediaItem>(&item)) out.push_back(*tile);
    return out;
}

// One frame: layout, drawing, and the main-queue work that was due (image answers landing).
double frame(HeadlessHost& host) {
    auto start = Clock::now();
    host.window()->layoutIfNeeded();
    auto image = host.snapshot();
    host.drain();
    benchmark_keep(image);
    return seconds(start) * 1e3;
}

ScreenRun screenRun(bool scroll) {
    ScreenRun run;
    HeadlessHost host;
    auto vc = HomeVC::make();
    auto start = Clock::now();
    host.setRoot(vc); // its view loads, and viewDidLoad calls loadHomeData()
    bool installed = MainLoop::runUntil(
        [&] { return !vc->isRefreshingData && !vc->mediaHomeDisplayTypeSectionList.empty(); }, 300);
    if (!installed) {
        std::fprintf(stderr, "home_load: the rows did not arrive\n");
        return run;
    }
    host.window()->layoutIfNeeded();
    auto image = host.snapshot();
    run.firstFrameMs = seconds(start) * 1e3;
    benchmark_keep(image);
    run.tiles = tilesOf(*vc);
    if (!scroll) return run;

    auto collection = vc->mediaCollectionView;
    double longest = 0;
    const int sections = vc->numberOfSections(*collection);
    for (int section = 0; section < sections; ++section) {
        const int items = collection->numberOfItemsInSection(section);
        if (items == 0) continue;
        collection->scrollToItem(IndexPath(0, section), UICollectionView::ScrollPosition::top, false);
        longest = std::max(longest, frame(host));
        const double step = std::max(1.0, collection->bounds().width() / 2);
        // Sideways until the last tile is on screen or the row goes no further.
        for (int steps = 0; steps < 100 && !collection->cellForItem(IndexPath(items - 1, section)); ++steps) {
            double before = collection->orthogonalContentOffset(section);
            collection->setOrthogonalContentOffset(section, before + step);
            longest = std::max(longest, frame(host));
            if (collection->orthogonalContentOffset(section) <= before) break;
        }
    }
    run.longestScrollFrameMs = longest;
    return run;
}

// Every picture the tiles show (those nginx has), w400 and original, loaded into the downloader's
// memory, a batch at a time: nginx's few hundred connections would otherwise run out.
void preload(const std::vector<DisplayMediaItem>& tiles, const PublishedArtwork& artwork) {
    auto& downloader = ImageDownloader::shared();
    std::vector<TMDBImageResource> resources;
    std::set<std::string> keys; // tiles of one show share its pictures
    for (const auto& tile : tiles)
        for (const auto& url : {tile.posterImage, tile.backdropImage})
            if (url && artwork.published.count(url->path()))
                for (const auto& size : kHomeArtworkSizes) {
                    auto resource = tmdbImageResource(*url, size);
                    if (keys.insert(resource.cacheKey).second) resources.push_back(resource);
                }
    constexpr size_t kBatch = 32;
    for (size_t first = 0; first < resources.size(); first += kBatch) {
        std::vector<std::shared_ptr<DispatchSemaphore>> waits;
        for (size_t i = first; i < std::min(resources.size(), first + kBatch); ++i) {
            auto done = std::make_shared<DispatchSemaphore>(0);
            downloader.retrieveImage(resources[i], [done](Result<Data>) { done->signal(); });
            waits.push_back(done);
        }
        for (auto& done : waits) done->wait(60);
    }
}

void forgetPictures() {
    ImageDownloader::shared().clearMemoryCache();
    std::error_code ignored;
    fs::remove_all(FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache", ignored);
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("home-load");
    if (home.empty()) return 1;
    auto& lib = bench::largeLibrary();
    auto& manager = *lib.manager;

    bench::recordedStoreFile = lib.storePath;
    // The first rebuild records the statements (and warms the page cache for both sides).
    {
        std::lock_guard lock(bench::recordedMutex);
        bench::recorded.clear();
    }
    bench::recording = true;
    size_t tiles = rebuildReads(manager);
    bench::recording = false;
    std::printf("rebuild: %zu tiles and counts; the store ran %zu read statements (%zu writes left out)\n", tiles,
                bench::recorded.size(), bench::skippedWrites);
    if (bench::recorded.empty()) {
        std::fprintf(stderr, "home_load: no statement was recorded\n");
        return 1;
    }
    bench::Replay replay(lib.storePath, bench::recorded, bench::tileRecordColumns());
    std::printf("replay: %zu rows\n", replay.run());

    std::vector<double> store, sqlite;
    for (int run = 0; run < kRuns; ++run) {
        auto storeRun = [&] {
            auto start = Clock::now();
            tiles = rebuildReads(manager);
            store.push_back(seconds(start) * 1e3);
        };
        auto sqliteRun = [&] {
            auto start = Clock::now();
            replay.run();
            sqlite.push_back(seconds(start) * 1e3);
        };
        if (run % 2) {
            sqliteRun();
            storeRun();
        } else {
            storeRun();
            sqliteRun();
        }
    }
    std::printf("\n%-34s %10s %10s %8s\n", "home rebuild (20 000 items)", "store ms", "sqlite ms", "ratio");
    std::printf("%-34s %10.2f %10.2f %7.2fx\n", "enabled rows, counts, 13 rows", bench::median(store),
                bench::median(sqlite), bench::median(store) / bench::median(sqlite));
    bench::summaryRow("home_rows_20000", store, sqlite, "ms");

    // The screen, with the artwork of the rows' tiles on nginx and their thumbnails cached.
    writeHomeSettings({std::nullopt, std::nullopt, true, true});
    registerAppInterfaceFiles();
    auto firstLook = screenRun(false);
    if (firstLook.tiles.empty()) return 1;
    std::vector<std::string> paths;
    std::vector<DisplayMediaItem> filed;
    for (const auto& tile : firstLook.tiles) {
        for (const auto& url : {tile.posterImage, tile.backdropImage})
            if (url) paths.push_back(url->path());
        if (tile.path) filed.push_back(tile);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    // One in ten left out: the answers include 404s, as a library with gaps has.
    std::set<std::string> missing;
    for (size_t i = 0; i < paths.size(); i += 10) missing.insert(paths[i]);
    auto artwork = publishHomeArtwork(paths, missing);
    ImageDownloader::shared().setDefaultRequestModifier(artwork.redirect);
    makeFrameThumbnails(filed);
    std::printf("screen: %zu tiles, %zu pictures on nginx (%zu missing), %zu thumbnails cached\n",
                firstLook.tiles.size(), artwork.published.size(), artwork.missing.size(), filed.size());

    std::vector<double> screen, screenSQL, scrollNginx, scrollMemory;
    for (int run = 0; run < kRuns; ++run) {
        auto sqliteRun = [&] {
            auto start = Clock::now();
            replay.run();
            screenSQL.push_back(seconds(start) * 1e3);
        };
        if (run % 2) sqliteRun();
        forgetPictures();
        auto fromNginx = screenRun(true);
        screen.push_back(fromNginx.firstFrameMs);
        scrollNginx.push_back(fromNginx.longestScrollFrameMs);
        if (run % 2 == 0) sqliteRun();
        preload(fromNginx.tiles, artwork);
        scrollMemory.push_back(screenRun(true).longestScrollFrameMs);
    }
    ImageDownloader::shared().setDefaultRequestModifier(nullptr);
    std::printf("\n%-34s %10s %10s %8s\n", "home screen (20 000 items)", "screen ms", "sqlite ms", "ratio");
    std::printf("%-34s %10.2f %10.2f %7.2fx%s\n", "loadHomeData to first frame", bench::median(screen),
                bench::median(screenSQL), bench::median(screen) / bench::median(screenSQL),
                bench::median(screen) / bench::median(screenSQL) > 3 ? "  (over 3x)" : "");
    std::printf("%-34s %10.2f ms\n", "longest scroll frame, nginx", bench::median(scrollNginx));
    std::printf("%-34s %10.2f ms\n", "longest scroll frame, in memory", bench::median(scrollMemory));
    bench::summaryRow("home_first_frame_20000", screen, screenSQL, "ms");
    bench::summaryValue("home_scroll_longest_frame_nginx_ms", scrollNginx, "ms");
    bench::summaryValue("home_scroll_longest_frame_memory_ms", scrollMemory, "ms");
    fs::remove_all(home);
    return 0;
}
