// The library detail page of a long show against the same SQL through SQLite's C API.
//
// A generated show of 20 seasons of 50 episodes, every episode with a file and a still (the
// stills already in the image downloader's caches), with credits on every season (its cast)
// and on every episode (its director and guest stars), is written through the store. Two
// figures, each against the same reads replayed on a plain connection to the same file:
//
// - the first refresh: from pushing the page (its viewDidLoad) to the end of its first refresh
//   (header filled, rows laid out). The page's fixed 0.2 s delay is left out: the host's manual
//   clock jumps over it;
// - a season switch: the season pull-down's choice (a synchronous store read on the main
//   queue) to the end of the refresh it starts.
//
// While the first of each runs, every statement the store's connection steps is recorded with
// its bound values (SQLite's statement trace); the C API side replays exactly those statements
// in order, prepared once, reading every column of every row by its type (the page's records
// hold all the fields of the rows it reads). The two sides take turns,
// the order changing every run; the figures are the medians of the per-run ratios.

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/StatementReplay.h"
#include "tests/support/Subprocess.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeasons = 20, kEpisodes = 50, kSeasonCast = 12, kRuns = 7;

double ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// ---- the generated show

struct Library {
    std::string storePath;
    DisplayMediaItem showTile;
};

std::optional<URL> image(const std::string& path) { return ModelSupport::bareImageURL(path); }

Library generate(LocalDBManager& manager) {
    Library lib;
    lib.storePath = manager.coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
    bench::recordedStoreFile = lib.storePath;
    if (!emptyStore(manager)) std::abort();
    auto provider =
        manager.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"), std::nullopt);
    if (!provider) std::abort();
    auto source = manager.addFileSource("Media", "/media", *provider, std::string("media"));
    if (!source) std::abort();
    auto ctx = manager.managedContext();
    UUID lastItem;
    std::vector<std::string> stills;
    ctx->performAndWait([&] {
        MediaItemTVInfo record;
        record.tmdbID = 424242;
        record.name = "The Long Show";
        record.overview = "Twenty seasons of it.";
        record.voteAverage = 8.4;
        record.posterImage = image("/long-poster.jpg");
        record.backdropImage = image("/long-backdrop.jpg");
        auto show = ctx->insertNew<TVInfoEntity>();
        show->fill(record);
        std::vector<std::shared_ptr<PersonInfoEntity>> people;
        for (int p = 0; p < kSeasonCast + 3; ++p) {
            MediaItemPersonInfo person;
            person.tmdbID = 5000 + p;
            person.name = "Person " + std::to_string(p);
            person.profileImage = image("/person-" + std::to_string(p) + ".jpg");
            auto row = ctx->insertNew<PersonInfoEntity>();
            row->fill(person);
            people.push_back(row);
        }
        auto credit = [&](CreditJob job, int person, const std::string& character) {
            MediaItemCreditInfo c;
            c.job = job;
            c.name = "Person " + std::to_string(person);
            c.characterName = character;
            c.tmdbCreditID = "c" + std::to_string(person) + "-" + character;
            auto row = ctx->insertNew<CreditInfoEntity>();
            row->fill(c);
            row->setPerson(people[size_t(person)]);
            return row;
        };
        int fileIndex = 0;
        for (int s = 1; s <= kSeasons; ++s) {
            auto season = ctx->insertNew<TVSeasonInfoEntity>();
            auto seasonRecord = MediaItemTVSeasonInfo::fromSeasonNumber(s);
            seasonRecord.name = "Season " + std::to_string(s);
            seasonRecord.posterImage = image("/long-s" + std::to_string(s) + ".jpg");
            season->fill(seasonRecord);
            for (int p = 0; p < kSeasonCast; ++p)
                credit(CreditJob::Cast, p, "Role " + std::to_string(p))->addTvSeasonObject(season);
            for (int e = 1; e <= kEpisodes; ++e) {
                auto episodeRecord = MediaItemTVEpisodeInfo::fromEpisodeNumber(e);
                episodeRecord.name = "Episode " + std::to_string(e) + " of season " + std::to_string(s);
                episodeRecord.overview = "What happens in this one.";
                const std::string still = "/long-s" + std::to_string(s) + "e" + std::to_string(e) + ".jpg";
                episodeRecord.stillImage = image(still);
                stills.push_back(still);
                auto episode = ctx->insertNew<TVEpisodeInfoEntity>();
                episode->fill(episodeRecord);
                credit(CreditJob::Director, kSeasonCast, "d" + std::to_string(s * 100 + e))->addTvEpisodeObject(episode);
                credit(CreditJob::GuestStar, kSeasonCast + 1, "g" + std::to_string(s * 100 + e))->addTvEpisodeObject(episode);
                credit(CreditJob::GuestStar, kSeasonCast + 2, "h" + std::to_string(s * 100 + e))->addTvEpisodeObject(episode);
                season->addEpisodesObject(episode);

                MediaItem item;
                char name[64];
                std::snprintf(name, sizeof name, "Long.Show.S%02dE%02d.mkv", s, e);
                item.fileName = name;
                item.path = item.realPath = std::string("/media/Long Show/") + name;
                item.fileSourceID = source->id;
                item.fileSourceProviderID = source->providerId;
                item.fileSourceProviderType = FileSourceProviderType::SMB;
                item.type = MediaType::TV;
                item.seasonNumber = s;
                item.episodeNumber = e;
                item.tmdbSearchTitle = "The Long Show";
                item.fileCreateDate = Date(1.7e9 + 60.0 * fileIndex++);
                item.createDate = item.updateDate = item.fileCreateDate;
                if (e % 7 == 0) item.progress = 0.4;
                auto row = ctx->insertNew<MediaItemEntity>();
                row->fill(item);
                row->setTvInfo(show);
                lastItem = item.id;
            }
            show->addSeasonsObject(season);
        }
    });
    if (!manager.coreDataStack().saveContext()) std::abort();
    auto tile = manager.fetchDisplayMediaItem(lastItem, true, MediaType::TV);
    if (!tile.ok() || !*tile) std::abort();
    lib.showTile = **tile;

    // Every still and the backdrop in the downloader's caches, as after an earlier visit.
    const std::string jpeg = FileManager::defaultManager().cachesDirectory() + "/still.jpg";
    auto made = Subprocess::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "color=c=teal:s=300x169", "-frames:v", "1", "-update", "1", jpeg});
    auto bytes = FileManager::defaultManager().readFile(jpeg);
    if (made.exitCode != 0 || !bytes.ok()) std::abort();
    stills.push_back("/long-backdrop.jpg");
    for (const auto& still : stills) {
        const URL path = *image(still);
        for (const char* size : {"w400", "original"})
            ImageDownloader::shared().storeImage(tmdbImageResource(path, size).cacheKey, bytes.value());
    }
    return lib;
}

// ---- the page

struct Page {
    std::unique_ptr<HeadlessHost> host = std::make_unique<HeadlessHost>();
    std::shared_ptr<UINavigationController> nav = std::make_shared<UINavigationController>(UIViewController::make());
    std::shared_ptr<MediaDetailVC> vc;
    Page() {
        host->setRoot(nav);
        host->drain();
    }
    ~Page() {
        host->drain();
        vc.reset();
        nav.reset();
        host.reset();
    }
    bool waitForRefresh(int before) {
        return MainLoop::runUntil(
            [&] { return vc->completedRefreshCount() > before && vc->pendingLoadCount() == 0; }, 120);
    }
};

// From the push (viewDidLoad) to the end of the first refresh, the clock jumped over the delay.
double openPage(Page& page, const DisplayMediaItem& tile) {
    auto storyboard = UIStoryboard::named("Home");
    page.vc = std::dynamic_pointer_cast<MediaDetailVC>(storyboard->instantiateViewController("MediaDetailVC"));
    if (!page.vc) std::abort();
    page.vc->displayMediaItem = tile;
    auto start = Clock::now();
    page.nav->pushViewController(page.vc, false);
    page.host->drain();
    page.host->advance(0.2);
    if (!page.waitForRefresh(0)) {
        std::fprintf(stderr, "detail_load: the first refresh did not end\n");
        std::abort();
    }
    page.host->window()->layoutIfNeeded();
    return ms(start);
}

double switchSeason(Page& page, int64_t season) {
    const int before = page.vc->completedRefreshCount();
    auto start = Clock::now();
    page.vc->selectSeason(season);
    if (!page.waitForRefresh(before)) {
        std::fprintf(stderr, "detail_load: the season switch did not refresh\n");
        std::abort();
    }
    page.host->window()->layoutIfNeeded();
    return ms(start);
}

template <class Ours, class Theirs>
void takeTurns(std::vector<double>& ours, std::vector<double>& theirs, Ours runOurs, Theirs runTheirs) {
    for (int run = 0; run < kRuns; ++run) {
        auto sql = [&] {
            auto start = Clock::now();
            runTheirs();
            theirs.push_back(ms(start));
        };
        if (run % 2) {
            sql();
            ours.push_back(runOurs());
        } else {
            ours.push_back(runOurs());
            sql();
        }
    }
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("detail-load");
    if (home.empty()) return 1;
    registerMediaDetailInterfaceFiles();
    auto& manager = LocalDBManager::shared();
    auto lib = generate(manager);
    std::printf("generated: %d seasons of %d episodes\n", kSeasons, kEpisodes);

    // The first opening records the page's reads (and warms the page cache for both sides).
    double firstLook = 0;
    std::vector<std::string> openReads, switchReads;
    {
        Page page;
        bench::recording = true;
        firstLook = openPage(page, lib.showTile);
        bench::recording = false;
        openReads = bench::takeRecorded();
        bench::recording = true;
        switchSeason(page, kSeasons);
        bench::recording = false;
        switchReads = bench::takeRecorded();
    }
    if (openReads.empty() || switchReads.empty()) {
        std::fprintf(stderr, "detail_load: no statement was recorded\n");
        return 1;
    }
    bench::Replay openReplay(lib.storePath, openReads), switchReplay(lib.storePath, switchReads);
    std::printf("first opening %.1f ms: %zu statements, %zu rows; a season switch: %zu statements, %zu rows\n",
                firstLook, openReplay.statements(), openReplay.run(), switchReplay.statements(), switchReplay.run());

    std::vector<double> openPageMs, openSQL, switchPageMs, switchSQL;
    takeTurns(openPageMs, openSQL, [&] {
        Page page;
        return openPage(page, lib.showTile);
    }, [&] { openReplay.run(); });
    {
        Page page;
        openPage(page, lib.showTile);
        int64_t season = kSeasons;
        takeTurns(switchPageMs, switchSQL, [&] {
            // Back and forth between the last season and one before it.
            season = season == kSeasons ? kSeasons - 1 : kSeasons;
            return switchSeason(page, season);
        }, [&] { switchReplay.run(); });
    }
    // What a later opening still asks of the store, for the record: the context keeps rows.
    {
        Page page;
        bench::recording = true;
        openPage(page, lib.showTile);
        bench::recording = false;
        std::printf("a later opening steps %zu statements\n", bench::takeRecorded().size());
    }
    std::printf("\n%-36s %10s %10s %8s\n", "detail page (20 x 50 episodes)", "page ms", "sqlite ms", "ratio");
    std::printf("%-36s %10.2f %10.2f %7.2fx\n", "viewDidLoad to first refresh", bench::median(openPageMs),
                bench::median(openSQL), bench::median(openPageMs) / bench::median(openSQL));
    std::printf("%-36s %10.2f %10.2f %7.2fx\n", "season switch", bench::median(switchPageMs), bench::median(switchSQL),
                bench::median(switchPageMs) / bench::median(switchSQL));
    bench::summaryRow("detail_first_refresh_20x50", openPageMs, openSQL, "ms");
    bench::summaryRow("detail_season_switch_20x50", switchPageMs, switchSQL, "ms");
    std::filesystem::remove_all(home);
    return 0;
}
