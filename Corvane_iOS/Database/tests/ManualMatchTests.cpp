// Manual matches on the seeded library (the app's own store, emptied for each test): an item
// becomes an episode of a new or stored show, a movie or a plain video; the season it leaves
// goes when it was its only file; a cleared item gets a fresh thumbnail through its play URL;
// the match is pushed only once saved, and reported by content hash (recorded by the stand-in)
// only for drive files outside privacy folders while the setting allows it.
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

// Each test starts one manager call on a row of the seeded library, waits for its completion
// through await, then reads the rows on the context and compares what was pushed and reported
// since the marks taken at the end of SetUp.
class ManualMatch : public LibrarySeed {
protected:
    using Tile = std::optional<DisplayMediaItem>;

    // Set in the constructor because GoogleTest runs it before SetUp, where the base class
    // prepares the store.
    ManualMatch() { onSharedStore = true; }

    void SetUp() override {
        LibrarySeed::SetUp();
        // User defaults outlive a test, so the key is removed both here and in TearDown; a value
        // left by one test would otherwise decide whether the next one reports.
        UserDefaults::standard()->removeObject("enableHashScrapeReport");
        onContext([&] {
            // The share is a stored source: a rescrape writes only items of one.
            storeShareSource();
            // This row meets every condition for a report: a drive provider, a content hash and no
            // privacy flag. It starts as failed so that a match can be seen to clear the flag, and
            // a refused match to leave it.
            auto drive = item("drive.mkv", "Video", 1, share);
            drive->setFileSourceProviderType(std::string("GoogleDrive"));
            drive->setFileSourceProviderID(UUID());
            drive->setContentHash(std::string("hash-1"));
            drive->setIsScrapedFailed(true);
            // A file that waits for show 500 to be stored.
            auto waiting = item("waiting.mkv", "Video", 1, share);
            // 500 is the id newShow() carries, which is how storing that show finds this row
            // although no test matches it by name.
            waiting->setRelatedTmdbTVID(500);
            waiting->setSeasonNumber(2);
            waiting->setEpisodeNumber(3);
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        // Both marks are taken after the seeding is saved, so nothing the set-up itself sends is
        // counted as the test's own.
        logStart = pushesSoFar();
        sharedScrapperProxy().serve("POST", "scrape/hash", ScrapperProxyFake::Response::json(R"({"code":0})"));
        reportStart = scrapperReports(0).size();
        // Reset here and not only by its initialiser, because one test calls SetUp again on the
        // same fixture object.
        sentinels = 0;
    }
    void TearDown() override {
        UserDefaults::standard()->removeObject("enableHashScrapeReport");
        // The shared store outlives the test: a refusal made for it must not reach the next.
        EXPECT_TRUE(execOnStore(storePath(), "DROP TRIGGER IF EXISTS refuse_UPDATE"));
        LibrarySeed::TearDown();
    }
    // Lists season 1 as id 5001 and season 2 as id 5002, so a test can tell by id which season was
    // stored; any other positive number, such as 7, is a season the show lacks.
    static TMDBTVInfo newShow() {
        TMDBTVInfo tv;
        tv.id = 500;
        tv.name = "New Show";
        TMDBTVSeasonsInfo one, two;
        one.id = 5001;
        one.seasonNumber = 1;
        two.id = 5002;
        two.seasonNumber = 2;
        tv.allSeasons = std::vector<TMDBTVSeasonsInfo>{one, two};
        return tv;
    }
    // Used by several matches in one test, so its fixed id also shows whether a stored movie is
    // reused.
    static TMDBMovieInfo newMovie() {
        TMDBMovieInfo movie;
        movie.id = 603;
        movie.name = "The Matrix";
        return movie;
    }
    // Runs one match and waits for its completion.
    template <class Start> Tile await(Start start) {
        // The completion may come on another thread, so the tile is guarded. The flag is set only
        // after the tile is stored, so once the wait sees it the result is complete.
        std::mutex m;
        Tile tile;
        std::atomic<bool> done{false};
        start([&](Tile t) {
            {
                std::lock_guard lock(m);
                tile = std::move(t);
            }
            done = true;
        });
        // A match that never completes is recorded as a failure after 60 seconds. A completion
        // with an empty tile is a valid outcome, which the refusal tests rely on.
        EXPECT_TRUE(MainLoop::runUntil([&] { return done.load(); }, 60));
        onContext([] {}); // the queued clean-up has run
        std::lock_guard lock(m);
        return tile;
    }
    std::vector<std::string> pushes() { return syncCallsSince(logStart); }
    // The report bodies the proxy received in this test: at least `expected` of them (a report
    // is sent and forgotten, so its arrival is waited for). For none, a report sent behind the
    // test's calls has arrived first.
    std::vector<nlohmann::json> reports(size_t expected = 0) {
        // Absence can't be waited for directly, so a marker report is sent last; once it has
        // arrived, a real report sent before it would be in the list too. The marker calls the API
        // itself, not a match.
        if (expected == 0) {
            ScrapperServerApiV2::shared()->updateMediaHashScrape("sentinel", "NA", 0, 0, false, std::nullopt,
                                                                 std::nullopt);
            // Counted over the whole test, because reportStart doesn't move: a second call for
            // none must see two markers, not be satisfied by the first.
            ++sentinels;
        }
        std::vector<nlohmann::json> own;
        MainLoop::runUntil([&] {
            // The condition runs again and again and reads the full list from reportStart each
            // time, so without this the same bodies would pile up.
            own.clear();
            size_t sentinelsSeen = 0;
            for (auto& body : scrapperReports(reportStart))
                if (body["content_hash"] == "sentinel")
                    ++sentinelsSeen;
                else
                    own.push_back(body);
            // With a count expected, a timeout hands back a shorter list, which the caller's own
            // size check then fails.
            return expected ? own.size() >= expected : sentinelsSeen >= sentinels;
        }, 30);
        return own;
    }
    // The row is touched only inside the context block. An ASSERT in the passed function leaves
    // that function alone, so the test carries on after it.
    template <class F> void read(const std::string& name, F f) {
        onContext([&] { f(*rows[name]); });
    }
    size_t seasonsOfShow() {
        size_t n = 0;
        onContext([&] { n = show->seasons().size(); });
        return n;
    }

    size_t logStart = 0, reportStart = 0, sentinels = 0;
};

// The numbers 2 and 1 are season and episode. The last flag reappears in the push as merge:false,
// and the second match passes true to get merge:true. The flag before it is true in each TV match
// whose report is expected.
TEST_F(ManualMatch, ANewShowIsStoredWithTheChosenSeasonAndTakesItsWaitingFiles) {
    auto tile = await(
        [&](auto done) { manager->applyTVMatch(ids["drive.mkv"], newShow(), 2, 1, true, false, done); });
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->type, MediaType::TVEpisode);
    read("drive.mkv", [](MediaItemEntity& row) {
        ASSERT_TRUE(row.tvInfo());
        EXPECT_EQ(row.tvInfo()->tmdbID(), 500);
        EXPECT_EQ(row.type(), std::optional<std::string>("TV"));
        EXPECT_EQ(row.seasonNumber(), 2);
        EXPECT_EQ(row.episodeNumber(), 1);
        EXPECT_FALSE(row.isScrapedFailed());
        // newShow() lists two seasons, but only the one the file was matched to is stored.
        ASSERT_EQ(row.tvInfo()->seasons().size(), 1u);
        EXPECT_EQ(row.tvInfo()->seasons()[0]->tmdbID(), 5002);
    });
    read("waiting.mkv", [](MediaItemEntity& row) {
        ASSERT_TRUE(row.tvInfo()) << "the file waiting for this show takes it";
        EXPECT_EQ(row.tvInfo()->tmdbID(), 500);
    });
    // The comparison is with the whole log: one push for the matched file, and none for
    // waiting.mkv, though that row changed as well.
    EXPECT_EQ(pushes(), std::vector<std::string>{"updateMediaItemToCloud " + ids["drive.mkv"].uuidString() +
                                                 " merge:false"});
    auto sent = reports(1);
    ASSERT_EQ(sent.size(), 1u);
    // The full body is compared, so an additional or missing field fails as much as a wrong value.
    EXPECT_EQ(sent[0], nlohmann::json::parse(R"({"content_hash": "hash-1", "file_name": "drive.mkv",
        "provider_type": 3, "more_confidence_tmdb_id": 500, "is_tv": true, "season": 2, "episode": 1})"));

    // Another file to the stored show, in a season it lacks: the season is added, the show kept.
    // It is a file of the share here (a Local file has no cloud record), so its push is seen.
    read("holiday.mp4", [&](MediaItemEntity& row) {
        row.setFileSourceID(share);
        row.setFileSourceProviderType(std::string("SMB"));
    });
    auto second = await(
        [&](auto done) { manager->applyTVMatch(ids["holiday.mp4"], newShow(), 1, 4, false, true, done); });
    ASSERT_TRUE(second);
    read("drive.mkv", [](MediaItemEntity& row) {
        ASSERT_EQ(row.tvInfo()->seasons().size(), 2u);
        // Seasons keep the order in which they were stored, not that of their numbers: season 2
        // (5002) came first, so season 1 (5001) sits at index 1.
        EXPECT_EQ(row.tvInfo()->seasons()[1]->tmdbID(), 5001) << "appended after the stored one";
        EXPECT_EQ(row.tvInfo()->name(), std::optional<std::string>("New Show"));
    });
    // The log still holds the first match's push, so only its last entry belongs to this match.
    EXPECT_EQ(pushes().back(), "updateMediaItemToCloud " + ids["holiday.mp4"].uuidString() + " merge:true");
}

// Season 7 is neither 1 nor 2, so the match completes with an empty tile and the row keeps its
// failed flag and has no show.
TEST_F(ManualMatch, ASeasonTheShowDoesNotListWritesNothing) {
    auto tile = await(
        [&](auto done) { manager->applyTVMatch(ids["drive.mkv"], newShow(), 7, 1, true, false, done); });
    EXPECT_FALSE(tile);
    ASSERT_TRUE(manager->coreDataStack().saveContext()); // nothing pending is committed later
    read("drive.mkv", [](MediaItemEntity& row) {
        EXPECT_FALSE(row.tvInfo());
        EXPECT_TRUE(row.isScrapedFailed());
    });
    EXPECT_TRUE(pushes().empty());
    EXPECT_TRUE(reports().empty());
}

// Unlike season 7 above, a season of -1 is no refusal: the match completes with a tile and the row
// reads season 3 afterwards, while the episode takes the 3 passed in.
TEST_F(ManualMatch, TheShowItHasIsRescrapedAndNegativeNumbersAreKeptAndNotReported) {
    onContext([&] {
        // The seeded row gets a drive provider and a hash here, without which no report would be
        // sent and the checks on its body would have nothing to read.
        rows["Show.S03E01.mkv"]->setFileSourceProviderType(std::string("Dropbox"));
        rows["Show.S03E01.mkv"]->setContentHash(std::string("hash-2"));
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    TMDBTVInfo same;
    // The same id as the seeded show under another name, so the new name on the row shows that the
    // stored show was updated. No season list is given.
    same.id = 1396;
    same.name = "Show, renamed";
    auto tile = await(
        [&](auto done) { manager->applyTVMatch(ids["Show.S03E01.mkv"], same, -1, 3, true, false, done); });
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->type, MediaType::TV) << "the show's tile";
    read("Show.S03E01.mkv", [](MediaItemEntity& row) {
        EXPECT_EQ(row.seasonNumber(), 3);
        EXPECT_EQ(row.episodeNumber(), 3);
        EXPECT_EQ(row.tvInfo()->name(), std::optional<std::string>("Show, renamed"));
    });
    auto sent = reports(1);
    ASSERT_EQ(sent.size(), 1u);
    // An absent season, not -1; and an episode goes only with its season.
    EXPECT_FALSE(sent[0].contains("season"));
    EXPECT_FALSE(sent[0].contains("episode"));
    EXPECT_EQ(sent[0]["more_confidence_tmdb_id"], 1396);
}

// The count goes from 4 to 3 when the only special leaves, then stays at 3 because season 3 still
// has a file, even though that one is disabled.
TEST_F(ManualMatch, TheSeasonAFileLeavesGoesOnlyWhenItWasItsOnlyFile) {
    ASSERT_EQ(seasonsOfShow(), 4u);
    // Gives the row a show to wait for, so that the -1 checked below is the match's doing.
    onContext([&] { rows["Show.S00E01.mkv"]->setRelatedTmdbTVID(1396); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    ASSERT_TRUE(
        await([&](auto done) { manager->applyMovieMatch(ids["Show.S00E01.mkv"], newMovie(), false, done); }));
    EXPECT_EQ(seasonsOfShow(), 3u) << "specials had only this file";
    read("Show.S00E01.mkv", [](MediaItemEntity& row) {
        EXPECT_FALSE(row.tvInfo());
        ASSERT_TRUE(row.movieInfo());
        EXPECT_EQ(row.movieInfo()->tmdbID(), 603);
        EXPECT_EQ(row.seasonNumber(), 0);
        EXPECT_EQ(row.relatedTmdbTVID(), -1) << "a movie waits for no show";
    });

    // Season 3 keeps its disabled second file.
    ASSERT_TRUE(
        await([&](auto done) { manager->applyMovieMatch(ids["Show.S03E01.mkv"], newMovie(), false, done); }));
    EXPECT_EQ(seasonsOfShow(), 3u);
    // Both files were matched to movie 603; a second record for it would make this count one
    // higher.
    int64_t movies = *manager->countRecords(NSFetchRequest("MovieInfoEntity"), "count ");
    EXPECT_EQ(movies, 3) << "the stored movie is shared";
}

TEST_F(ManualMatch, AClearedMatchIsAPlainVideoThatNoLaterShowTakesBack) {
    // Puts the row in the same state as waiting.mkv. If clearing left the 500 in place, storing
    // show 500 through Heat2.mkv below would attach this file to it.
    onContext([&] { rows["drive.mkv"]->setRelatedTmdbTVID(500); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    auto tile = await([&](auto done) { manager->clearMatch(ids["drive.mkv"], done); });
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->type, MediaType::Video);
    ASSERT_TRUE(await(
        [&](auto done) { manager->applyTVMatch(ids["Heat2.mkv"], newShow(), 2, 2, false, false, done); }));
    read("drive.mkv", [](MediaItemEntity& row) {
        EXPECT_FALSE(row.tvInfo());
        EXPECT_EQ(row.type(), std::optional<std::string>("Video"));
    });
}

// The thumbnail's play URL comes from the stored source and account, as for playback: a real
// local folder account and a real video, grabbed with FFmpeg.
TEST_F(ManualMatch, AClearedItemOfAStoredAccountGetsAThumbnailFromItsPlayURL) {
    // A new UUID in the name keeps the copied files and any cached thumbnails apart from those of
    // an earlier run.
    const std::string folder =
        FileManager::defaultManager().documentsDirectory() + "/Matched " + UUID().uuidString();
    std::filesystem::create_directories(folder);
    // Both items are copies of the same video, so the account id is the only thing that can make
    // their results differ.
    for (const char* name : {"/clip.mkv", "/loose.mkv"})
        std::filesystem::copy_file(MediaFixtures::h264AacMkv(), folder + name);
    auto account =
        manager->addFileSourceProvider(FileSourceProviderType::Local, "matched", folder, std::nullopt);
    ASSERT_TRUE(account.ok());
    auto source = manager->addFileSource("Matched", folder, *account, std::nullopt);
    ASSERT_TRUE(source.ok());
    auto addItem = [&](const std::string& name, std::optional<UUID> providerId) {
        onContext([&] {
            auto row = item(name, "Movie", 1, source->id);
            row->setPath(folder + "/" + name);
            row->setRealPath(folder + "/" + name);
            row->setFileSourceProviderType(std::string("Local"));
            row->setFileSourceProviderID(providerId);
            // The row starts as a matched movie, so clearing has a match to remove.
            row->setMovieInfo(heat);
        });
    };
    addItem("clip.mkv", account->id);
    // Without its account's id an item has no play URL to ask for.
    addItem("loose.mkv", std::nullopt);
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    std::mutex mutex;
    std::set<std::string> updated;
    auto center = NotificationCenter::defaultCenter();
    // Declared after the mutex and the set, so it is destroyed before them, as the callback uses
    // both by reference.
    ObserverGuard guard(center,
                        center->addObserver(kMediaItemUpdated, nullptr, nullptr, [&](const Notification& n) {
                            auto it = n.userInfo.find(kUpdatedThumbnailDisplayItemKey);
                            if (it == n.userInfo.end()) return;
                            // The pointer form of any_cast gives null for another type instead of
                            // throwing, which the check on shown covers.
                            auto* shown = std::any_cast<DisplayMediaItem>(&it->second);
                            std::lock_guard lock(mutex);
                            if (shown && shown->path) updated.insert(*shown->path);
                        }));
    auto wasUpdated = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        return updated.count(folder + "/" + name) > 0;
    };

    // The item that must get nothing is cleared first, so it has had its turn by the time the
    // other's update arrives.
    ASSERT_TRUE(await([&](auto done) { manager->clearMatch(ids["loose.mkv"], done); }));
    ASSERT_TRUE(await([&](auto done) { manager->clearMatch(ids["clip.mkv"], done); }));
    ASSERT_TRUE(MainLoop::runUntil([&] { return wasUpdated("clip.mkv"); }, 60)) << "its thumbnail is renewed";
    EXPECT_TRUE(FFmpegThumbnailManager::shared().cachedThumbnailURL(folder + "/clip.mkv", std::nullopt));
    // An update for loose.mkv could still be under way when clip.mkv is done; only with the queue
    // empty do the two negative checks below mean anything.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return manager->getMediaThumbnailOperationQueue->operationCount() == 0; }, 60));
    EXPECT_FALSE(wasUpdated("loose.mkv"));
    EXPECT_FALSE(FFmpegThumbnailManager::shared().cachedThumbnailURL(folder + "/loose.mkv", std::nullopt));
}

// Each case takes away one condition from a file that would otherwise be reported, so a failure
// points at the rule that broke.
TEST_F(ManualMatch, ReportsStayHomeForPrivateFilesOtherSourcesAndWithTheSettingOff) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"a file in a privacy folder", [&] { onContext([&] { rows["drive.mkv"]->setIsPrivacy(true); }); }},
        {"a share's file",
         [&] { onContext([&] { rows["drive.mkv"]->setFileSourceProviderType(std::string("SMB")); }); }},
        {"no content hash", [&] { onContext([&] { rows["drive.mkv"]->setContentHash(std::nullopt); }); }},
        {"the setting off", [&] { CXSettings::setReportManualMatches(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest has already run SetUp once, so each round closes that state and opens a fresh
        // one; the last round is closed by GoogleTest's own TearDown. arrange must follow SetUp,
        // which recreates the rows and resets the setting.
        TearDown();
        SetUp();
        c.arrange();
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        // The match itself has to succeed in every case, which leaves the report as the only thing
        // held back.
        ASSERT_TRUE(
            await([&](auto done) { manager->applyMovieMatch(ids["drive.mkv"], newMovie(), true, done); }));
        EXPECT_TRUE(reports().empty());
    }
}

// Both ways of changing a match are tried against a store that refuses updates: each must still
// call its completion, with an empty tile, or await would time out.
TEST_F(ManualMatch, ARefusedSaveCompletesWithNothingAndSendsNothing) {
    ASSERT_TRUE(refuseOnStore(storePath(), "UPDATE", "MediaItemEntity"));
    EXPECT_FALSE(
        await([&](auto done) { manager->applyMovieMatch(ids["drive.mkv"], newMovie(), true, done); }));
    EXPECT_FALSE(await([&](auto done) { manager->clearMatch(ids["Heat2.mkv"], done); }));
    EXPECT_TRUE(pushes().empty());
    EXPECT_TRUE(reports().empty());
}

} // namespace
