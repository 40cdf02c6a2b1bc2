// The add-to-playlist screen against the same playlist checks made directly on the store.
//
// A store of 300 playlists of 500 movie entries each (every third playlist holds the 20 chosen
// tiles among its own) lies in a temporary container. Each run
// presents the screen for the 20 tiles in the headless host and times it until every visible
// row's mark is set, then scrolls a page at a time through all rows, each page until its marks
// are set. The peer fetches the playlists as the screen does and makes the very isInPlaylist
// calls the screen's rows asked for, in the same order, one after the other on the calling
// thread. Runs take turns, screen then store or the reverse; the summary's ratio is
// screen / store, the aim under 1.5x.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/ListedMediaItemFill.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPlaylists = 300, kEntries = 500, kChosen = 20, kRuns = 3;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The screen, counting which playlist each configured row asked about.
class CountingScreen : public AddToPlaylistVC {
public:
    std::vector<size_t> asked;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                  const IndexPath& indexPath) override {
        asked.push_back(size_t(indexPath.row()));
        return AddToPlaylistVC::cellForRowAt(tableView, indexPath);
    }
};

struct Library {
    fs::path dir;
    std::vector<DisplayMediaItem> chosen;
    std::vector<double> screenPresent, screenTotal, storeTotal;
    size_t checks = 0;
};

Library& library() {
    static Library* made = [] {
        auto* l = new Library;
        l->dir = fs::temp_directory_path() / ("lumora-bench-playlists-" + std::to_string(getpid()));
        fs::create_directories(l->dir);
        setenv("LUMORA_HOME", l->dir.c_str(), 1);
        auto tiles = [](size_t count) {
            std::vector<DisplayMediaItem> made(count);
            for (auto& tile : made) {
                tile.type = MediaType::Movie;
                tile.mediaItemID = UUID();
            }
            return made;
        };
        l->chosen = tiles(kChosen);
        // Written as rows in one save: the quickest way to fill 150 000 entries.
        auto& store = LocalDBManager::shared();
        auto context = store.managedContext();
        bool saved = false;
        context->performAndWait([&] {
            auto entryRow = [&](const DisplayMediaItem& tile) {
                auto row = context->insertNew<PlaylistMediaItemEntity>();
                fillListedMediaItem(*row, PlaylistMediaItem::fromDisplayMediaItem(tile));
                return row;
            };
            std::vector<std::shared_ptr<PlaylistMediaItemEntity>> chosenRows;
            for (const auto& tile : l->chosen)
                chosenRows.push_back(entryRow(tile));
            for (int i = 0; i < kPlaylists; ++i) {
                Playlist playlist;
                playlist.id = UUID();
                playlist.name = "Playlist " + std::to_string(i);
                playlist.createDate = playlist.updateDate = Date(1.8e9 + i);
                auto list = context->insertNew<PlaylistEntity>();
                list->fill(playlist);
                // Entries of their own, and the chosen ones in every third playlist.
                for (const auto& tile : tiles(i % 3 == 0 ? kEntries - kChosen : kEntries))
                    list->addMediaItemsObject(entryRow(tile));
                if (i % 3 == 0)
                    for (const auto& row : chosenRows)
                        list->addMediaItemsObject(row);
                list->setMediaItemsCount(kEntries);
            }
            saved = store.coreDataStack().saveContext();
        });
        if (!saved) {
            std::fprintf(stderr, "could not store the playlists\n");
            std::exit(1);
        }
        registerKitInterfaceFiles();
        return l;
    }();
    return *made;
}

bool waitForMarks(AddToPlaylistVC& screen) {
    return MainLoop::runUntil([&] { return screen.markChecksInFlight() == 0; }, 120);
}

struct ScreenTimes {
    double present = 0, total = 0;
    std::vector<size_t> asked;
};

// One pass of the screen: its times and the rows it asked about, in order.
ScreenTimes screenRun(const Library& l) {
    HeadlessHost host;
    auto below = std::make_shared<UIViewController>();
    host.setRoot(below);
    auto screen = std::make_shared<CountingScreen>();
    screen->displayMediaItems = l.chosen;
    screen->titleName = "Add to Playlist";
    ScreenTimes times;
    const auto start = Clock::now();
    below->present(screen, false);
    host.window()->layoutIfNeeded();
    if (!waitForMarks(*screen)) std::fprintf(stderr, "marks did not settle\n");
    times.present = seconds(start);
    auto table = screen->listTableView.lock();
    const double page = table->bounds().height();
    for (double y = page; y < table->contentSize().height; y += page) {
        table->setContentOffset({0, y});
        table->layoutIfNeeded();
        if (!waitForMarks(*screen)) std::fprintf(stderr, "marks did not settle\n");
    }
    times.total = seconds(start);
    if (screen->playlists.size() != size_t(kPlaylists))
        std::fprintf(stderr, "the screen lists %zu playlists\n", screen->playlists.size());
    times.asked = std::move(screen->asked);
    return times;
}

double storeRun(const Library& l, const std::vector<size_t>& asked) {
    auto& store = LocalDBManager::shared();
    std::vector<Playlist> playlists;
    const auto start = Clock::now();
    store.managedContext()->performAndWait([&] {
        auto all =
            store.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
        if (all) playlists = std::move(*all);
    });
    size_t marked = 0;
    for (size_t row : asked)
        if (row < playlists.size()) marked += store.isInPlaylist(l.chosen, playlists[row]) ? 1 : 0;
    const double took = seconds(start);
    benchmark::DoNotOptimize(marked);
    return took;
}

void BM_ScreenAndStore(benchmark::State& state) {
    Library& l = library();
    // The rows' order is the same in every pass: a first pass tells it to the store side.
    const std::vector<size_t> asked = screenRun(l).asked;
    l.checks = asked.size();
    int run = 0;
    for (auto _ : state) {
        double store = 0;
        if (run % 2) store = storeRun(l, asked);
        const ScreenTimes screen = screenRun(l);
        if (run % 2 == 0) store = storeRun(l, asked);
        l.screenPresent.push_back(screen.present);
        l.screenTotal.push_back(screen.total);
        l.storeTotal.push_back(store);
        state.SetIterationTime(screen.total);
        ++run;
    }
}
BENCHMARK(BM_ScreenAndStore)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    MainLoop::adoptCurrentThreadAsMain();
    if (!bench::runBenchmarks(argc, argv)) return 1;
    Library& l = library();
    auto ms = [](std::vector<double> v) {
        for (double& x : v)
            x *= 1e3;
        return v;
    };
    std::printf(
        "\nadd-to-playlist screen, %d playlists of %d entries, %d chosen tiles (medians of %zu runs):\n",
        kPlaylists, kEntries, kChosen, l.screenTotal.size());
    std::printf("  present until the first page's marks   %9.3f ms\n", bench::median(l.screenPresent) * 1e3);
    std::printf("  present and scroll through all rows    %9.3f ms\n", bench::median(l.screenTotal) * 1e3);
    std::printf("  the same %zu checks on the store        %9.3f ms\n", l.checks,
                bench::median(l.storeTotal) * 1e3);
    bench::summaryRow("playlist_picker_300x500", ms(l.screenTotal), ms(l.storeTotal), "ms");
    std::error_code ec;
    fs::remove_all(l.dir, ec);
    return 0;
}
