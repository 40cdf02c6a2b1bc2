/*
 * Prepares the store, opens a detail page and reads back what it shows, so that a test only has to
 * pick a tile and state what it expects. Seeder writes the library and returns its tiles and ids,
 * which the fixture keeps in library. open() takes such a tile through push() and then load(),
 * which moves the host's clock and waits for the refresh; the reading helpers look at the current
 * page and expect it to have settled. Tests with a window of their own set nav and page themselves
 * and leave host null.
 */
#pragma once
// The detail page on the headless host over the app's shared store, emptied and seeded for each
// test through the store's own writes: a movie with credits of every job and two files, a
// collection of three movies of which one has a backdrop, a show with specials and two
// numbered seasons (episodes with and without files, credits on seasons and episodes), a plain
// video with a cached thumbnail. Pages are opened as a list opens them: made from the "Home"
// storyboard, given a tile and pushed; the delayed load runs when a test moves the clock.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Upper limit for the wait in load(), which also has a condition to meet; tests that open a
// desktop window pass the same limit.
inline constexpr double kDetailWait = 60;

// The two maps use different keys: collection movies are filed by title ("Aliens") and episodes as
// "S1E2", but ids by full file name. The second file of the movie has an id here and no tile.
struct DetailLibrary {
    std::map<std::string, DisplayMediaItem> tiles; // "movie", "collection", "show", "S1E1", "video", ...
    std::map<std::string, UUID> itemIDs;           // by file name
};

namespace detailseed {

// Throws because the seeder's helpers return values and cannot use the fatal assertions.
// GoogleTest reports an exception from SetUp as a failure and skips the test body.
[[noreturn]] inline void fail(const std::string& what) { throw std::runtime_error("detail seed: " + what); }

// The credit id joins name and job number, so one person can hold two jobs under two ids, while
// the same name and job give the same id again. Cast and guest stars get a character name such as
// "as Guest One". Without a positive personID the credit has no person record.
inline MediaItemCreditInfo credit(const std::string& name, CreditJob job, int64_t personID = 0) {
    MediaItemCreditInfo c;
    c.name = name;
    c.job = job;
    c.tmdbCreditID = name + "-" + std::to_string(static_cast<int>(job));
    if (job == CreditJob::Cast || job == CreditJob::GuestStar) c.characterName = "as " + name;
    if (personID > 0) {
        MediaItemPersonInfo person;
        person.name = name;
        person.tmdbID = personID;
        c.personInfo = person;
    }
    return c;
}

// Entries that hold another type are skipped, so the result can be shorter than the input. A
// credit without a name still takes its place, as an empty string.
inline std::vector<std::string> names(const std::vector<std::any>& credits) {
    std::vector<std::string> out;
    for (const auto& c : credits)
        if (auto* credit = std::any_cast<MediaItemCreditInfo>(&c)) out.push_back(credit->name.value_or(""));
    return out;
}

// Writes the library through one manager and collects the results as it goes. Meant for a single
// run: run() moves the collected library out.
class Seeder {
public:
    explicit Seeder(LocalDBManager& manager) : manager_(manager) {}

    DetailLibrary run() {
        // The provider must be stored before the source that refers to it, and share_ must be set
        // before any item is built, because scanned() copies both ids from it.
        auto provider = manager_.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"),
                                                       std::nullopt);
        if (!provider) fail("provider");
        auto source = manager_.addFileSource("Media", "/media", *provider, std::string("media"));
        if (!source) fail("source");
        share_ = *source;
        movie();
        collection();
        show();
        video();
        return std::move(library_);
    }

private:
    // Builds an item as it would look after a scan, with file facts but no movie or show data;
    // callers add those before save(). Callers may also change localInfo directly, since it is set
    // here for every item.
    MediaItem scanned(const std::string& fileName, MediaType type) {
        MediaItem item;
        item.fileName = fileName;
        item.path = "/media/" + fileName;
        item.realPath = item.path;
        item.fileParent = "/media";
        item.fileSourceID = share_.id;
        item.fileSourceProviderID = share_.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.type = type;
        // Each item is dated one hour after the one before, so sorting by date has a definite
        // result. The two movie files take counts 0 and 1, and the video, saved tenth, is dated 9
        // * 3600 = 32400 seconds after the first.
        item.fileCreateDate = Date(1.7e9 + 3600.0 * double(count_++));
        item.createDate = item.fileCreateDate;
        MediaItemLocalInfo info;
        info.name = fileName;
        info.duration = 5400;
        info.resolution = "1080P";
        info.isHDR = true;
        item.localInfo = info;
        return item;
    }
    DisplayMediaItem save(const MediaItem& item, const std::optional<MediaItemTVInfo>& show = std::nullopt) {
        auto tile = manager_.saveNewMediaItem(item, show, std::nullopt, true);
        // Two things can go wrong: the write itself, or a write that succeeds but gives no tile.
        // Both stop the seed, so callers can use the returned tile without checking it.
        if (!tile.ok() || !*tile) fail("save " + *item.fileName);
        library_.itemIDs[*item.fileName] = item.id;
        return **tile;
    }

    // Stores one movie as two files. Both carry the same movie data and differ in file name,
    // resolution and Dolby Vision, so the page has two versions to offer.
    void movie() {
        MediaItemMovieInfo info;
        info.tmdbID = 949;
        info.name = "Heat";
        info.overview = "A crew of thieves and the detective who hunts them.";
        info.voteAverage = 8.25;
        info.releaseDate = Date(818985600); // 1995-12-15
        info.certification = "R";
        info.originalCountry = "US";
        info.backdropImage = ModelSupport::bareImageURL("/heat-backdrop.jpg");
        info.logoImage = ModelSupport::bareImageURL("/heat-logo.png");
        MediaItemGenresInfo crime;
        crime.name = "Crime";
        crime.tmdbID = 80;
        MediaItemGenresInfo drama;
        drama.name = "Drama";
        drama.tmdbID = 18;
        info.genresInfoList = std::vector{crime, drama};
        // The list is kept out of job order: an actor comes first, the two directors are third and
        // sixth. Code that groups or orders credits by job cannot get by on the stored order.
        info.creditInfoList = std::vector{credit("Al Pacino", CreditJob::Cast, 1158),
                                          credit("Art Linson", CreditJob::Producer, 2),
                                          credit("Michael Mann", CreditJob::Director, 638),
                                          credit("Robert De Niro", CreditJob::Cast, 380),
                                          credit("Writer One", CreditJob::Writer),
                                          credit("Second Director", CreditJob::Director),
                                          credit("Novel Author", CreditJob::Novel),
                                          credit("Guest One", CreditJob::GuestStar)};
        auto item = scanned("Heat.1995.1080p.mkv", MediaType::Movie);
        item.movieInfo = info;
        library_.tiles["movie"] = save(item);
        auto second = scanned("Heat.1995.2160p.mkv", MediaType::Movie);
        second.movieInfo = info;
        // Changes the second file's copy only; the first item has already been saved.
        second.localInfo->resolution = "2160P";
        second.localInfo->isDolbyVision = true;
        // The returned tile is dropped on purpose of the map: "movie" stays the tile of the first
        // file.
        save(second);
    }

    // Saves three movies that carry the same collection data, then makes a tile for the collection
    // itself out of the first movie's tile.
    void collection() {
        MediaItemMovieCollectionInfo saga;
        saga.tmdbID = 8091;
        saga.name = "Alien Collection";
        saga.overview = "The whole saga.";
        saga.movieCount = 3;
        struct Movie {
            const char* name;
            int64_t id;
            const char* file;
            bool backdrop;
        };
        for (const auto& m : {Movie{"Alien", 348, "Alien.1979.mkv", false}, Movie{"Aliens", 679, "Aliens.1986.mkv", true},
                              Movie{"Alien 3", 8077, "Alien.3.1992.mkv", false}}) {
            MediaItemMovieInfo info;
            info.tmdbID = m.id;
            info.name = m.name;
            info.collectionInfo = saga;
            // Aliens alone gets a backdrop, so a page that needs a collection picture cannot
            // simply take the first movie's.
            if (m.backdrop) info.backdropImage = ModelSupport::bareImageURL("/aliens-backdrop.jpg");
            info.creditInfoList = std::vector{credit(std::string(m.name) + " Star", CreditJob::Cast),
                                              credit(std::string(m.name) + " Director", CreditJob::Director)};
            auto item = scanned(m.file, MediaType::Movie);
            item.movieInfo = info;
            library_.tiles[m.name] = save(item);
        }
        // The collection's own tile, as the grouped lists give it.
        auto first = library_.tiles.at("Alien");
        // The collection's id is read back from the store and not taken from saga, so the tile
        // refers to the record that was really saved.
        auto detail = manager_.fetchDisplayMediaItemDetail(first);
        if (!detail.movieMediaItem || !detail.movieMediaItem->movieInfo || !detail.movieMediaItem->movieInfo->collectionInfo)
            fail("the collection was not stored");
        // first is a copy, so the "Alien" entry still opens the movie. The copy keeps the movie's
        // mediaItemID; type and movieCollectionID are what turn it into a collection tile.
        first.type = MediaType::MovieCollection;
        first.movieCollectionID = detail.movieMediaItem->movieInfo->collectionInfo->id;
        first.title = "Alien Collection";
        library_.tiles["collection"] = first;
    }

    // Describes the whole show once, with six episodes, and then saves four files that each pass
    // the full description along. The episodes without a file are S1E3 and S2E2.
    void show() {
        MediaItemTVInfo show;
        show.tmdbID = 71001;
        show.name = "Harbor Lights";
        show.overview = "A coastal town keeps its secrets.";
        show.voteAverage = 8.6;
        show.certification = "TV-MA";
        show.originalCountry = "GB";
        show.backdropImage = ModelSupport::bareImageURL("/harbor-backdrop.jpg");
        // The list is optional and has to be created before the season lambda can append to it.
        show.seasonInfoList.emplace();
        struct Episode {
            int64_t number;
            const char* name;
            const char* overview;
            bool still;
        };
        // Adds one season with its episodes to the show. Each season and each episode gets credits
        // whose names contain its numbers, such as "Guest 1.2", so a test can tell which level and
        // which episode a shown name came from.
        auto season = [&](int64_t number, std::vector<Episode> episodes, const char* overview) {
            auto s = MediaItemTVSeasonInfo::fromSeasonNumber(number);
            s.tmdbID = 7100100 + number;
            if (overview) s.overview = overview;
            s.creditInfoList = std::vector{credit("Season Lead " + std::to_string(number), CreditJob::Cast, 500 + number),
                                           credit("Season Producer " + std::to_string(number), CreditJob::Producer)};
            s.episodeInfoList.emplace();
            for (const auto& e : episodes) {
                auto ep = MediaItemTVEpisodeInfo::fromEpisodeNumber(e.number);
                // Derived from the season's id to keep episode ids apart: season 1 has 7100101, so
                // its episode 2 gets 710010102. This holds for episode numbers below 100.
                ep.tmdbID = s.tmdbID * 100 + e.number;
                ep.name = e.name;
                // Text without a character leaves the field unset, so a missing overview is stored
                // as missing and not as an empty string.
                if (*e.overview) ep.overview = e.overview;
                if (e.still) ep.stillImage = ModelSupport::bareImageURL("/harbor-s" + std::to_string(number) + "e" +
                                                                        std::to_string(e.number) + ".jpg");
                ep.creditInfoList = std::vector{credit("Guest " + std::to_string(number) + "." + std::to_string(e.number),
                                                       CreditJob::GuestStar),
                                                credit("Episode Director " + std::to_string(number) + "." +
                                                           std::to_string(e.number),
                                                       CreditJob::Director)};
                s.episodeInfoList->push_back(ep);
            }
            show.seasonInfoList->push_back(s);
        };
        season(0, {{1, "Christmas Special", "", true}}, nullptr);
        season(1, {{1, "Pilot", "The lighthouse goes dark.", true}, {2, "Undertow", "", true}, {3, "Low Tide", "", false}},
               "The first winter.");
        season(2, {{1, "Return", "", false}, {2, "Storm", "", false}}, "The second winter.");
        // Files: the special, S1E1 and S1E2 (S1E3 has none), S2E1.
        for (auto [s, e] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
            char name[64];
            // The file name pads the numbers and the tile key does not: season 1, episode 2 is
            // "Harbor.Lights.S01E02.mkv" in itemIDs but "S1E2" in tiles.
            std::snprintf(name, sizeof name, "Harbor.Lights.S%02dE%02d.mkv", s, e);
            auto item = scanned(name, MediaType::TV);
            // These numbers link the file to its entry in the show description that save()
            // receives, so they must match an episode listed above.
            item.seasonNumber = s;
            item.episodeNumber = e;
            item.tmdbSearchTitle = "Harbor Lights";
            // The episode's own tile, as the lists and the recently-played row give it.
            auto tile = save(item, show);
            // The tile that save() returned is narrowed to this one episode by setting its type,
            // numbers and item id. The "show" key is not filled here, so a test needing a show
            // tile has to start from one of these.
            tile.type = MediaType::TVEpisode;
            tile.seasonNumber = s;
            tile.episodeNumber = e;
            tile.mediaItemID = item.id;
            library_.tiles["S" + std::to_string(s) + "E" + std::to_string(e)] = tile;
        }
    }

    void video() {
        auto item = scanned("holiday.mp4", MediaType::Video);
        // Overrides the defaults from scanned() to give a short clip without HDR, unlike the
        // 5400-second items around it.
        item.localInfo->duration = 45;
        item.localInfo->isHDR = false;
        library_.tiles["video"] = save(item);
        // Its frame thumbnail, as the thumbnail maker leaves it.
        const std::string dir = FileManager::defaultManager().cachesDirectory() + "/Thumbnails";
        std::filesystem::create_directories(dir);
        // The name comes from the manager's own rule, applied to the same path and drive id as the
        // saved item. A name made up here would not be found when the page looks for the
        // thumbnail.
        const std::string file = dir + "/" + FFmpegThumbnailManager::cacheFileName(item.path, item.cloudDriveFileID);
        // Draws one 320x180 frame of ffmpeg's test pattern. -y replaces a file left by an earlier
        // run, and -nostdin keeps ffmpeg from reading the test's input.
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x180 -frames:v 1 '" +
                                    file + "'";
        // A nonzero status, as when ffmpeg is not installed, stops the seed here instead of
        // surfacing later as a missing picture.
        if (std::system(command.c_str()) != 0) fail("thumbnail");
    }

    LocalDBManager& manager_;
    FileSource share_;
    DetailLibrary library_;
    int count_ = 0;
};

} // namespace detailseed

// Base for the page's tests. It works on the shared store and shared defaults, so tests using it
// must not run at the same time in one process against the same files.
class DetailPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        // Must come before seeding, or items from the previous test would mix with the new ones. A
        // failure here ends SetUp and the test body does not run.
        ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
        if (auto file = CXDefaults::defaults()->filePath(); !file.empty())
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // Removed before as well as after each test, so a value left by a run that stopped early
        // cannot change what the page shows.
        for (const char* key : {"hideSpoiler", "enableResumeLastPlaybackPostion", "resumePlaySetType"})
            CXDefaults::defaults()->removeObject(key);
        library = detailseed::Seeder(LocalDBManager::shared()).run();
        registerMediaDetailInterfaceFiles();
    }
    void TearDown() override {
        // Queued work runs while the page and its navigation controller still exist; they are then
        // released before the host that showed them. host is null if the test never asked for one.
        if (host) host->drain();
        page.reset();
        nav.reset();
        host.reset();
        for (const char* key : {"hideSpoiler", "enableResumeLastPlaybackPostion", "resumePlaySetType"})
            CXDefaults::defaults()->removeObject(key);
    }

    HeadlessHost& hostOrPhone() {
        // Created on first use, so a test that opens its own desktop window does not get a second,
        // headless host beside it.
        if (!host) host = std::make_unique<HeadlessHost>();
        return *host;
    }
    static std::shared_ptr<MediaDetailVC> makePage() {
        auto storyboard = UIStoryboard::named("Home");
        // Gives null both when the storyboard is not registered and when the identifier leads to
        // another class.
        return storyboard ? std::dynamic_pointer_cast<MediaDetailVC>(storyboard->instantiateViewController("MediaDetailVC"))
                          : nullptr;
    }
    // Pushed on a navigation controller, not yet loaded from the store.
    std::shared_ptr<MediaDetailVC> push(const DisplayMediaItem& tile, std::vector<DisplayMediaItem> related = {}) {
        auto& h = hostOrPhone();
        if (!nav) {
            // A plain controller sits at the bottom, so the page is pushed on top of something it
            // can go back to. A second push in the same test reuses this stack, and page then
            // means the newer one.
            nav = std::make_shared<UINavigationController>(UIViewController::make());
            h.setRoot(nav);
            h.drain();
        }
        page = makePage();
        EXPECT_TRUE(page);
        // The tile and the related items are set before the push, because pushing can load the
        // view, which then needs to know what it is for.
        page->displayMediaItem = tile;
        page->relatedDisplayItems = std::move(related);
        nav->setNavigationBarHidden(true, true);
        nav->pushViewController(page, false);
        h.drain();
        return page;
    }
    // The delayed load and its refresh done.
    void load() {
        // Taken before the clock moves, so a refresh that finished earlier is not mistaken for the
        // one this load causes.
        const int before = page->completedRefreshCount();
        host->advance(0.25);
        // Both conditions are needed: a refresh may complete while another load is still pending.
        // On a timeout the assertion leaves only load(); open() still returns the page and the
        // test goes on, already marked as failed.
        ASSERT_TRUE(MainLoop::runUntil([&] { return page->completedRefreshCount() > before && page->pendingLoadCount() == 0; },
                                       kDetailWait));
        settle();
    }
    std::shared_ptr<MediaDetailVC> open(const DisplayMediaItem& tile, std::vector<DisplayMediaItem> related = {}) {
        push(tile, std::move(related));
        load();
        return page;
    }
    // Refreshes asked for have run and the views are laid out.
    void settle() {
        // Queued refreshes run first, so that layout works on the new sections. The second drain
        // runs whatever the layout itself queued.
        host->drain();
        page->view()->layoutIfNeeded();
        if (auto c = page->contentCollectionView.lock()) c->layoutIfNeeded();
        host->drain();
    }
    std::vector<MediaDetailType> rows() const {
        std::vector<MediaDetailType> out;
        for (const auto& s : page->detailTypeSections->allElements()) out.push_back(s.displayType);
        return out;
    }
    // Empty when the page has no such row, which lets a test check for absence as well as content.
    std::optional<MediaDetailTypeSection> row(MediaDetailType type) const {
        return page->detailTypeSections->first([type](const MediaDetailTypeSection& s) { return s.displayType == type; });
    }
    // The place in detailTypeSections is used as the collection view's section number. -1 means
    // the page has no such row.
    int sectionOf(MediaDetailType type) const {
        auto at = page->detailTypeSections->firstIndex([type](const MediaDetailTypeSection& s) { return s.displayType == type; });
        return at ? static_cast<int>(*at) : -1;
    }
    // Item numbers come in the order the collection view reports them, so sort them before
    // comparing more than one. A row that is not on the page has section -1, which matches no
    // index path.
    std::vector<int> selectedItems(MediaDetailType type) const {
        std::vector<int> out;
        const int section = sectionOf(type);
        for (const auto& path : page->contentCollectionView.lock()->indexPathsForSelectedItems())
            if (path.section == section) out.push_back(path.item);
        return out;
    }
    // A released or hidden label gives "<hidden>", which sets it apart from a visible label with
    // empty text.
    static std::string shown(const std::weak_ptr<UILabel>& label) {
        auto l = label.lock();
        return l && !l->isHidden() ? l->text() : std::string("<hidden>");
    }
    // Looks at the view's own flag only: a view inside a hidden parent still counts as visible. A
    // released view does not.
    static bool visible(const std::weak_ptr<UIView>& view) {
        auto v = view.lock();
        return v && !v->isHidden();
    }
    // Takes outlets of derived types, such as labels, without converting the weak pointer first.
    template <class V> static bool visible(const std::weak_ptr<V>& view) {
        auto v = view.lock();
        return v && !v->isHidden();
    }
    // Builds the expected text from the app's own format string, so tests state the numbers and
    // not the wording.
    static std::string fill(const char* key, const std::vector<int64_t>& values) {
        return ModelSupport::formatted(localized(key), values);
    }
    // Falls back to the working directory when the variable is unset: "page" then gives
    // "./screenshots/page.png".
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    DetailLibrary library;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<MediaDetailVC> page;
};
