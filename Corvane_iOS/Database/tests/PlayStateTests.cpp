// Play state on the seeded library: progress and watched marks in batches, the next episode of a
// finished one, the recently played row, playback facts, and nothing after a refused write.
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

class PlayState : public LibrarySeed {
protected:
    void SetUp() override {
        LibrarySeed::SetUp();
        logStart = pushesSoFar();
        ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
        trakt.http().clearLog();
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kRecentlyPlayedUpdated", nullptr, nullptr, [this](const Notification& n) {
                auto flag = n.userInfo.find("isUpdateNextTVEpisodeProgress");
                if (flag != n.userInfo.end() && std::any_cast<bool>(flag->second)) ++nextEpisodeSteps;
            });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(observer);
        TraktClient::shared().signOut();
        LibrarySeed::TearDown();
    }

    double progress(const std::string& name) {
        double value = -1;
        onContext([&] { value = rows[name]->progress(); });
        return value;
    }
    bool watched(const std::string& name) {
        bool value = false;
        onContext([&] { value = rows[name]->watched(); });
        return value;
    }
    void setProgress(const std::vector<std::string>& names, double value) {
        onContext([&] {
            for (const auto& name : names)
                rows[name]->setProgress(value);
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    bool pushed(const std::string& call) {
        auto calls = syncCallsSince(logStart);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Waits for the next-episode step that a finishing write queued.
    void finish(const std::string& name) {
        const int before = nextEpisodeSteps;
        ASSERT_TRUE(manager->updateMediaItemsProgress({ids[name]}, 1.0));
        ASSERT_TRUE(MainLoop::runUntil([&] { return nextEpisodeSteps > before; }, 30));
    }
    // The TMDB ids looked up on Trakt, with the kind asked.
    std::vector<std::string> traktLookups() {
        std::vector<std::string> found;
        for (const auto& request : trakt.http().requests())
            if (request.path.rfind("/search/tmdb/", 0) == 0)
                found.push_back(request.path.substr(13) + "?" + request.query);
        return found;
    }
    DisplayMediaItem tile(MediaType type, const std::string& name) {
        DisplayMediaItem t;
        t.type = type;
        t.mediaItemID = ids[name];
        return t;
    }

    size_t logStart = 0;
    TraktFake trakt;
    std::atomic<int> nextEpisodeSteps{0};
    NotificationToken observer;
};

TEST_F(PlayState, ProgressAboveTheThresholdIsAFinishedWatchedFile) {
    struct Case {
        double given;
        double stored;
        bool watched;
    } cases[] = {{0.5, 0.5, false}, {0.95, 0.95, false}, {0.9500001, 1.0, true}, {0.0, 0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(manager->updateMediaItemsProgress({ids["Heat2.mkv"], ids["holiday.mp4"]}, c.given));
        EXPECT_EQ(progress("Heat2.mkv"), c.stored);
        EXPECT_EQ(watched("holiday.mp4"), c.watched);
    }
    // Read when the push runs: the Local file has no cloud record.
    const std::string push = "updateMediaItemsToCloudBy " + ids["Heat2.mkv"].uuidString();
    EXPECT_TRUE(MainLoop::runUntil([&] { return pushed(push); }, 30));
}

TEST_F(PlayState, AFinishedEpisodeBringsTheNextUnfinishedOneForward) {
    setProgress({"Show.S01E02.mkv"}, 0.4);
    // 0.97 is finished like 1.0, so the next episode comes forward all the same.
    const int before = nextEpisodeSteps;
    ASSERT_TRUE(manager->updateMediaItemsProgress({ids["Show.S00E01.mkv"], ids["Show.S01E01.mkv"]}, 0.97));
    ASSERT_TRUE(MainLoop::runUntil([&] { return nextEpisodeSteps > before; }, 30));
    EXPECT_EQ(progress("Show.S01E02.mkv"), 0.4); // a started one keeps its place
    EXPECT_FALSE(watched("Show.S01E02.mkv"));
    EXPECT_TRUE(MainLoop::runUntil(
        [&] { return pushed("updateMediaItemsToCloudBy " + ids["Show.S01E02.mkv"].uuidString()); }, 30));

    // Another file of the finished episode is not its next one; the private episode 3 is.
    finish("Show.S01E02.mkv");
    EXPECT_EQ(progress("Show.S01E02.720p.mkv"), 0.0);
    EXPECT_EQ(progress("Show.S01E03.mkv"), 1e-7);

    // Finished ones are passed over, into the next season.
    setProgress({"Show.S01E02.720p.mkv", "Show.S01E03.mkv"}, 1.0);
    finish("Show.S01E02.mkv");
    EXPECT_EQ(progress("Show.S03E01.mkv"), 1e-7);
}

TEST_F(PlayState, AFilmOrAnUnfinishedProgressStartsNoNextEpisode) {
    ASSERT_TRUE(manager->updateMediaItemsProgress({ids["Show.S01E01.mkv"]}, 0.9));
    ASSERT_TRUE(manager->updateMediaItemsProgress({ids["Heat2.mkv"]}, 1.0));
    ASSERT_TRUE(manager->updateMediaItemsProgress({}, 1.0));
    // The context runs queued work in order: once this waited block ran, any step has too.
    onContext([] {});
    MainLoop::drain();
    EXPECT_EQ(nextEpisodeSteps, 0);
    EXPECT_EQ(progress("Show.S01E02.mkv"), 0.0);
}

TEST_F(PlayState, WatchedMarksReachTheVisibleFilesOfTheTileAndTrakt) {
    auto wholeShow = tile(MediaType::TV, "Show.S01E01.mkv");
    wholeShow.tvID = showID;
    wholeShow.seasonNumber = -1;
    setProgress({"Show.S01E01.mkv", "Show.S01E03.mkv", "Show.S03E02.mkv"}, 0.5);
    ASSERT_TRUE(manager->setWatched(wholeShow, false));
    EXPECT_EQ(progress("Show.S01E01.mkv"), 0.0);
    EXPECT_EQ(progress("Show.S01E03.mkv"), 0.5); // private
    EXPECT_EQ(progress("Show.S03E02.mkv"), 0.5); // disabled
    // The ids of every episode of every season go out as episodes, and one removal follows;
    // the seed's 14 episodes carry no TMDB id of their own (0), so that is one lookup.
    ASSERT_TRUE(trakt.http().waitForRequests("/sync/history/remove", 1, std::chrono::seconds(30)));
    EXPECT_EQ(traktLookups(), std::vector<std::string>{"0?type=episode&extended=min"});

    trakt.addSearchResults(949, {TraktFake::movie(16, 949)});
    auto movie = tile(MediaType::Movie, "Heat.720p.mkv");
    movie.movieID = heatID;
    movie.movieTmdbID = 949;
    ASSERT_TRUE(manager->setWatched(movie, true));
    for (const char* name : {"Heat.1080p.mkv", "Heat.720p.mkv", "Heat.local.mkv"})
        EXPECT_TRUE(watched(name)) << name;
    EXPECT_FALSE(watched("Heat2.mkv"));
    ASSERT_TRUE(trakt.http().waitForRequests("/sync/history", 1, std::chrono::seconds(30)));
    EXPECT_EQ(trakt.historyBodies("/sync/history").back()["movies"][0]["ids"]["trakt"], 16);
    trakt.http().clearLog();

    // Without its title id a movie tile marks its own file only and tells Trakt of nothing.
    auto bare = tile(MediaType::Movie, "Heat2.mkv");
    ASSERT_TRUE(manager->setWatched(bare, true));
    EXPECT_TRUE(watched("Heat2.mkv"));
    EXPECT_TRUE(trakt.http().requests().empty()); // nothing to look up: nothing is sent
}

TEST_F(PlayState, ARefusedBatchIsReportedAndNothingFollows) {
    // The seeded store's file (LibrarySeed names it after the test).
    const std::string storePath = std::string(std::getenv("LUMORA_HOME")) + "/stores/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite";
    ASSERT_TRUE(refuseOnStore(storePath, "UPDATE", "MediaItemEntity"));
    auto episode = tile(MediaType::TVEpisode, "Show.S01E01.mkv");
    episode.tvID = showID;
    episode.seasonNumber = 1;
    episode.episodeNumber = 1;
    EXPECT_FALSE(manager->setWatched(episode, true));
    EXPECT_FALSE(manager->removeFromRecentlyPlayed({episode}));
    EXPECT_FALSE(watched("Show.S01E01.mkv"));
    EXPECT_TRUE(trakt.http().requests().empty());
    EXPECT_TRUE(syncCallsSince(logStart).empty());
    EXPECT_EQ(nextEpisodeSteps, 0);
}

TEST_F(PlayState, TheRecentlyPlayedRowTakesAndLosesItemsOnce) {
    // The share as a stored source: a single item's push reads it.
    onContext([&] { storeShareSource(); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    ASSERT_TRUE(manager->removeFromRecentlyPlayed({tile(MediaType::Movie, "Heat2.mkv")}));
    onContext([&] { EXPECT_FALSE(rows["Heat2.mkv"]->displayableInRecently()); });

    manager->markDisplayableInRecently(ids["Heat2.mkv"]);
    const std::string push = "updateMediaItemToCloud " + ids["Heat2.mkv"].uuidString() + " merge:false";
    ASSERT_TRUE(MainLoop::runUntil([&] { return pushed(push); }, 30));
    onContext([&] { EXPECT_TRUE(rows["Heat2.mkv"]->displayableInRecently()); });

    // Already shown: nothing written or pushed again.
    manager->markDisplayableInRecently(ids["Heat2.mkv"]);
    onContext([] {});
    auto calls = syncCallsSince(logStart);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), push), 1);
}

TEST_F(PlayState, PlaybackFillsTheSizeTheFileLacksAndCorrectsItsLength) {
    onContext([&] {
        auto info = ctx->insertNew<MediaInfoEntity>();
        info->setId(UUID());
        info->setDuration(60);
        rows["Heat2.mkv"]->setLocalInfo(info);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // The stored 60 s came from a file since replaced by a longer one: the playing file's
    // length wins; another engine's reading a fraction of a second off changes nothing.
    ASSERT_TRUE(manager->updatePlaybackMediaInfo(ids["Heat2.mkv"], 1920, 1080, 7200, true, false));
    ASSERT_TRUE(manager->updatePlaybackMediaInfo(ids["Heat2.mkv"], 1280, 720, 7200.4, false, true));
    onContext([&] {
        auto info = rows["Heat2.mkv"]->localInfo();
        EXPECT_EQ(info->width(), 1920);
        EXPECT_EQ(info->height(), 1080);
        EXPECT_EQ(info->resolution(), std::optional<std::string>("1080p"));
        EXPECT_EQ(info->duration(), 7200);
        EXPECT_FALSE(info->isHDR());
        EXPECT_TRUE(info->isDolbyVision());
    });
    // A file without facts gets none; nothing is pushed for either.
    EXPECT_FALSE(manager->updatePlaybackMediaInfo(ids["holiday.mp4"], 1920, 1080, 10, true, true));
    EXPECT_TRUE(syncCallsSince(logStart).empty());
}

} // namespace
