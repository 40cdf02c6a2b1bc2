// The coordinator: its queues, the media-item debounce, the observer hand-over and the
// screen-sleep rule it feeds.
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct QueueCase {
    const char* label;
    std::function<std::shared_ptr<OperationQueue>()> get;
    int width;
    QualityOfService qos;
};

TEST(MediaScrapperQueues, EachQueueIsMadeOnceWithItsLabelWidthAndPriority) {
    auto& scrapper = MediaScrapper::shared();
    const std::vector<QueueCase> cases = {
        {"com.lumora.tvScrapeQueue", [&] { return scrapper.tvScrapeQueue(); }, 1, QualityOfService::userInteractive},
        {"com.lumora.movieScrapeQueue", [&] { return scrapper.movieScrapeQueue(); }, 10,
         QualityOfService::userInteractive},
        {"com.lumora.failedVideoScrapeQueue", [&] { return scrapper.failedVideoScrapeQueue(); }, 10,
         QualityOfService::background},
        {"com.lumora.addNewScrapeTvQueue", [&] { return scrapper.addNewScrapeTvQueue(); }, 1,
         QualityOfService::userInteractive},
        {"com.lumora.addNewScrapeMoiveQueue", [&] { return scrapper.addNewScrapeMovieQueue(); }, 10,
         QualityOfService::userInteractive},
        {"com.lumora.refreshMediaItemTmdbInfoQueue", [&] { return scrapper.refreshMediaItemTmdbInfoQueue(); }, 1,
         QualityOfService::background},
        {"com.lumora.matchLocalScrapperFilesQueue", [&] { return scrapper.matchLocalScrapperFilesQueue; }, 10,
         QualityOfService::background},
        {"com.lumora.localScrapeFileInfoQueue", [&] { return scrapper.localScrapeFileInfoQueue(); }, 1,
         QualityOfService::userInteractive},
        {"com.lumora.addNewLocalScrapeFileInfoQueue", [&] { return scrapper.addNewLocalScrapeFileInfoQueue(); }, 1,
         QualityOfService::userInteractive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // First requests race from several threads: all get the one queue.
        std::vector<std::shared_ptr<OperationQueue>> seen(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = c.get(); });
        for (auto& thread : threads) thread.join();
        for (const auto& queue : seen) ASSERT_EQ(queue, seen.front());
        auto queue = c.get();
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue, seen.front());
        EXPECT_EQ(queue->name(), c.label);
        EXPECT_EQ(queue->maxConcurrentOperationCount(), c.width);
        EXPECT_EQ(queue->qualityOfService(), c.qos);
    }
    EXPECT_EQ(scrapper.searchAllMediaItemFilesQueue->label(), "com.lumora.searchAllMediaItemFilesQueue");
    EXPECT_EQ(scrapper.refreshAllMediaItemFilesQueue->label(), "com.lumora.refreshAllMediaItemFiles");
    EXPECT_EQ(scrapper.refreshTmdbInfoQueue->label(), "com.lumora.refreshTmdbInfoQueue");
    EXPECT_EQ(scrapper.connectTimeout, 30.0);
}

TEST(MediaScrapperTargets, ATargetIsTheSourceIdTextFollowedByTheStartPath) {
    FileSource source;
    source.id = UUID();
    EXPECT_EQ(MediaScrapper::scanTarget(source, "/Movies"), source.id.uuidString() + "/Movies");
    EXPECT_EQ(MediaScrapper::scanTarget(source, ""), source.id.uuidString());
}

TEST(MediaScrapperObservers, AnObservationIsTakenByExactlyOneOfManyThreads) {
    auto& scrapper = MediaScrapper::shared();
    using Q = MediaScrapper::ObservedQueue;
    EXPECT_FALSE(scrapper.takeQueueObserver(Q::localScrapeFileInfo).has_value());
    for (int round = 0; round < 50; ++round) {
        scrapper.setQueueObserver(Q::tvScrape, 100 + round);
        scrapper.setQueueObserver(Q::movieScrape, 200 + round);
        ASSERT_TRUE(scrapper.hasQueueObserver(Q::tvScrape));
        std::atomic<int> taken{0};
        std::atomic<uint64_t> token{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i)
            threads.emplace_back([&] {
                if (auto got = scrapper.takeQueueObserver(Q::tvScrape)) {
                    ++taken;
                    token = *got;
                }
            });
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(taken, 1);
        EXPECT_EQ(token, static_cast<uint64_t>(100 + round));
        EXPECT_FALSE(scrapper.hasQueueObserver(Q::tvScrape));
        EXPECT_EQ(scrapper.takeQueueObserver(Q::movieScrape), std::optional<uint64_t>(200 + round))
            << "the other queue's observation is its own";
    }
}

// The debounce tick on a manual clock that continues the system clock's time, so the timer
// made at first use keeps its place.
class MediaItemDebounce : public ::testing::Test {
protected:
    void SetUp() override {
        MediaScrapper::shared();
        ASSERT_TRUE(MainLoop::runUntil([] { return MediaScrapper::shared().mediaItemUpdateTimer() != nullptr; }, 30));
        clock.emplace(Clock::currentTime());
        timer = MediaScrapper::shared().mediaItemUpdateTimer();
        timer->setFireDate(clock->now() + 2.0);
        token = NotificationCenter::defaultCenter()->addObserver(
            kMediaItemUpdated, nullptr, nullptr, [this](const Notification& notification) {
                std::lock_guard lock(mutex);
                posted.push_back(notification);
            });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(token);
        double next = clock->now() + 2.0;
        clock.reset();
        timer->setFireDate(std::max(next, Clock::currentTime() + 2.0));
    }
    // Moves to just past the next tick and runs it.
    void tick() {
        clock->set(timer->fireDate());
        MainLoop::drain();
    }
    std::vector<Notification> notices() {
        std::lock_guard lock(mutex);
        return posted;
    }
    std::optional<ScopedManualClock> clock;
    std::shared_ptr<Timer> timer;
    NotificationToken token;
    std::mutex mutex;
    std::vector<Notification> posted;
};

TEST_F(MediaItemDebounce, UpdatesWithinOneTickGiveOneNoticeWithTheLastUserInfo) {
    auto& scrapper = MediaScrapper::shared();
    tick();
    ASSERT_TRUE(notices().empty()) << "a tick with nothing waiting posts nothing";

    scrapper.setMediaItemUpdate(MediaScrapper::UserInfo{{kNewDisplayMediaItemKey, std::string("first")}});
    clock->advance(0.5);
    MainLoop::drain();
    scrapper.setMediaItemUpdate(MediaScrapper::UserInfo{{kNewDisplayMediaItemKey, std::string("second")}});
    EXPECT_TRUE(notices().empty()) << "nothing before the tick";
    tick();
    auto got = notices();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0].object, nullptr);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(got[0].object), "");
    ASSERT_EQ(got[0].userInfo.count(kNewDisplayMediaItemKey), 1u);
    EXPECT_EQ(std::any_cast<std::string>(got[0].userInfo.at(kNewDisplayMediaItemKey)), "second");
    EXPECT_FALSE(scrapper.existUpdatedAction());

    tick();
    EXPECT_EQ(notices().size(), 1u) << "the waiting update went with the earlier tick";

    // An update without user info still announces, with none.
    scrapper.setMediaItemUpdate(std::nullopt);
    tick();
    got = notices();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].userInfo.empty());
}

TEST_F(MediaItemDebounce, UpdatesFromManyThreadsAcrossTicksAreNeverLost) {
    // Writers race the tick: every update is announced by some tick, and no tick announces
    // twice what one write left waiting.
    auto& scrapper = MediaScrapper::shared();
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i)
            writers.emplace_back([&scrapper, round] {
                scrapper.setMediaItemUpdate(MediaScrapper::UserInfo{{kNewDisplayMediaItemKey, round}});
            });
        tick();
        for (auto& writer : writers) writer.join();
        tick(); // whatever came after the first tick
        auto got = notices();
        ASSERT_FALSE(scrapper.existUpdatedAction());
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(std::any_cast<int>(got.back().userInfo.at(kNewDisplayMediaItemKey)), round);
        std::lock_guard lock(mutex);
        EXPECT_LE(posted.size(), 2u);
        posted.clear();
    }
}

struct BusyCase {
    const char* name;
    std::function<void(MediaScrapper&)> set;
    std::function<void(MediaScrapper&)> clear;
};

TEST(ScreenSleepRule, TheScreenStaysAwakeWhileTheScraperIsBusy) {
    const std::vector<BusyCase> cases = {
        {"scanning", [](MediaScrapper& s) { s.isScrapping = true; }, [](MediaScrapper& s) { s.isScrapping = false; }},
        {"refreshing a source", [](MediaScrapper& s) { s.refreshingFileSourceTargetList->append("ID/Movies"); },
         [](MediaScrapper& s) { s.refreshingFileSourceTargetList->remove("ID/Movies"); }},
        {"refreshing TMDB records", [](MediaScrapper& s) { s.isRefreshTmdbInfo = true; },
         [](MediaScrapper& s) { s.isRefreshTmdbInfo = false; }},
    };
    auto& scrapper = MediaScrapper::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::shared().resetForTesting();
        CXUtils::keepScreenAwake();
        MainLoop::drain();
        ASSERT_TRUE(UIApplication::shared().isIdleTimerDisabled());
        c.set(scrapper);
        CXUtils::allowScreenSleepIfIdle();
        MainLoop::drain();
        EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
        c.clear(scrapper);
        CXUtils::allowScreenSleepIfIdle();
        MainLoop::drain();
        EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    }
}

} // namespace
