// A show tile played with an empty up-next list: the launcher's tile resolution (the show's
// files and its record read from the library, one up-next entry per episode with its name and
// still) against the same two library reads (fetchMediaItemsTVID, fetchTVInfo) run alone, in
// the same runs. The library holds one show of 2 000 episodes with its record. The ratio
// (resolution over reads) is the figure; aim: under 1.5x.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Platform/Dispatch/MainLoop.h"
#include "bench/BenchSummary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Measured runs. The loop in main makes one more, 10 in all, and drops the times of the first.
constexpr int kRuns = 9;
// 20 x 100 gives the 2 000 episodes that the summary row's name states; main checks both sides
// against this product, so a change here needs a new row name too.
constexpr int kSeasons = 20, kEpisodesPerSeason = 100;

// Seconds on a clock that never steps back; only the difference of two calls means anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Inserts the whole show in one block on the managed context, then saves once. The block fills in
// locals by reference, which holds because performAndWait returns only after it has run. The
// returned id is the key for both the tile and the plain reads.
UUID seedShow(LocalDBManager& store) {
    UUID showID;
    auto ctx = store.managedContext();
    ctx->performAndWait([&] {
        auto show = ctx->insertNew<TVInfoEntity>();
        show->setId(showID);
        show->setTmdbID(1396);
        show->setName(std::string("Show"));
        show->setBackdropImage(URL::string("https://image.tmdb.org/show.jpg"));
        UUID source;
        // One counter numbers seasons and episodes alike, so no two share an id: season 1 gets
        // 10001, its episodes 10002 to 10101, season 2 gets 10102.
        int tmdb = 10000;
        for (int s = 1; s <= kSeasons; ++s) {
            auto season = ctx->insertNew<TVSeasonInfoEntity>();
            season->setId(UUID());
            season->setSeasonNumber(s);
            season->setTmdbID(++tmdb);
            for (int e = 1; e <= kEpisodesPerSeason; ++e) {
                auto episode = ctx->insertNew<TVEpisodeInfoEntity>();
                episode->setId(UUID());
                episode->setEpisodeNumber(e);
                episode->setTmdbID(++tmdb);
                episode->setName("Episode " + std::to_string(e));
                // Episodes 3, 6, ... 99 of a season get no still, so 33 in 100 take the path
                // without one.
                if (e % 3) episode->setStillImage(URL::string("https://image.tmdb.org/still-" + std::to_string(tmdb) + ".jpg"));
                season->addEpisodesObject(episode);

                auto row = ctx->insertNew<MediaItemEntity>();
                std::string name = "Show.S" + std::to_string(s) + "E" + std::to_string(e) + ".mkv";
                row->setId(UUID());
                row->setType(std::string("TV"));
                row->setFileName(name);
                row->setPath("/media/" + name);
                row->setRealPath("/media/" + name);
                row->setFileSourceID(source);
                row->setFileSourceProviderType(std::string("SMB"));
                row->setIsEnable(true);
                row->setSeasonNumber(s);
                row->setEpisodeNumber(e);
                row->setTmdbSearchYear(-1);
                row->setRelatedTmdbTVID(-1);
                row->setDisplayableInRecently(true);
                auto info = ctx->insertNew<MediaInfoEntity>();
                info->setId(UUID());
                info->setName(name);
                row->setLocalInfo(info);
                // The file row is tied to the show here; to its episode record it is matched only
                // by the season and episode numbers set above.
                row->setTvInfo(show);
            }
            show->addSeasonsObject(season);
        }
    });
    store.coreDataStack().saveContext();
    return showID;
}

} // namespace

int main() {
    // A writable array, since mkdtemp replaces the X's in place.
    char home[] = "/tmp/lumora-bench-display-item-XXXXXX";
    if (!mkdtemp(home)) return 1;
    // Must come before the first use of the shared store below.
    setenv("LUMORA_HOME", home, 1);
    MainLoop::adoptCurrentThreadAsMain();
    // A failed check sets this and leaves the loop instead of returning, so the temporary folder
    // is still removed.
    int status = 0;
    {
        auto& store = LocalDBManager::shared();
        UUID showID = seedShow(store);
        DisplayMediaItem tile;
        tile.type = MediaType::TV;
        tile.tvID = showID;

        std::vector<double> resolution, reads;
        for (int run = 0; run < kRuns + 1; ++run) {
            // Taken in turns, so that neither side always runs right after the other.
            PlayLauncher::DisplayItemResolution resolved;
            // Declared anew for each run and outside the timed lambdas: a check can't pass on an
            // earlier run's result, and freeing the 2 000 items falls outside the measured time.
            Result<std::vector<MediaItem>> episodes = std::vector<MediaItem>{};
            Result<std::optional<MediaItemTVInfo>> show = std::optional<MediaItemTVInfo>{};
            double resolving = 0, reading = 0;
            auto resolve = [&] {
                double start = now();
                resolved = PlayLauncher::resolveDisplayMediaItem(tile, {});
                resolving = now() - start;
            };
            auto read = [&] {
                double start = now();
                episodes = store.fetchMediaItemsTVID(showID, std::nullopt, std::nullopt);
                show = store.fetchTVInfo(showID);
                reading = now() - start;
            };
            // Of the measured runs 1 to 9, the five odd ones resolve first and the four even ones
            // read first.
            if (run % 2) {
                resolve();
                read();
            } else {
                read();
                resolve();
            }
            // Checked in the warm-up run too. ok() is tested before a result is opened, and a read
            // that succeeds but finds no show record also counts as wrong.
            if (!resolved.item || resolved.playlist.size() != kSeasons * kEpisodesPerSeason || !episodes.ok() ||
                episodes->size() != resolved.playlist.size() || !show.ok() || !*show) {
                std::fprintf(stderr, "display_item: the resolution or the reads came back wrong\n");
                status = 1;
                break;
            }
            if (run == 0) continue; // warms the store's caches for both
            // Seconds to milliseconds, the unit given to the summary row.
            resolution.push_back(resolving * 1000);
            reads.push_back(reading * 1000);
        }
        if (status == 0) bench::summaryRow("display_item_show_2000_episodes", resolution, reads, "ms");
    }
    std::error_code ignored;
    // With the error code passed in, a failed removal neither throws nor changes the exit status.
    std::filesystem::remove_all(home, ignored);
    return status;
}
