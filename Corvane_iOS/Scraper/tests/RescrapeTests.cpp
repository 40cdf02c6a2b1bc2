// The two repair runs on the seeded library (the app's own store, emptied for each test) with
// the proxy fake: failed videos rescraped to a movie, an episode of a stored show, a plain video
// on a real no-match, or left failed on a failed answer; and the TMDB refresh by stored ids.
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace {

using Notices = NotificationCounts;

class Rescrape : public LibrarySeed {
protected:
    Rescrape() { onSharedStore = true; }

    void SetUp() override {
        // The proxy's answers carry today's signature: the store's clock stays the real one.
        LibrarySeed::SetUp();
        Date::setNowProvider({});
        onContext([&] { storeShareSource(); });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        sharedScrapperProxy();
        // Other tests of this program forget the proxy's cached address on their way out.
        auto& cache = DNSResolver::shared().resolvedCached;
        cache->set(sharedScrapperProxy().hostName(), std::string("127.0.0.1"));
        cache->get(sharedScrapperProxy().hostName());
        pushesStart = pushesSoFar();
    }

    UUID failedVideo(const std::string& name) {
        UUID id;
        onContext([&] {
            auto row = item(name, "Video", 1, share);
            row->setIsScrapedFailed(true);
            id = row->id().value();
        });
        EXPECT_TRUE(manager->coreDataStack().saveContext());
        return id;
    }
    // Runs one rescrape and waits for its completion.
    bool rescrape() {
        auto done = std::make_shared<std::atomic<int>>(0);
        MediaScrapper::shared().scrapeFailedVideoFiles([done] { ++*done; });
        bool ended = MainLoop::runUntil([&] { return done->load() > 0; }, 60);
        onContext([] {}); // the store's queued work has run
        EXPECT_EQ(done->load(), 1);
        return ended;
    }
    std::optional<MediaItem> stored(const UUID& id) {
        auto item = manager->fetchMediaItem(id, false);
        EXPECT_TRUE(item.ok());
        return item.ok() ? *item : std::nullopt;
    }

    size_t pushesStart = 0;
};

TEST_F(Rescrape, FailedVideosBecomeWhatTheProxyAnswersAndStayFailedOnAFailedAnswer) {
    auto& proxy = sharedScrapperProxy();
    struct Case {
        const char* name;
        const char* answer;
        MediaType type;
        bool stillFailed;
    };
    const Case cases[] = {
        {"Heat.1995.mkv", "scrape-movie-match.json", MediaType::Movie, false},
        {"Nothing.Like.It.2001.mkv", "scrape-code-0-no-data.json", MediaType::Video, false},
        // The device was offline or the proxy failed: the next rescrape asks again.
        {"Offline.Film.2002.mkv", "scrape-code-500.json", MediaType::Video, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.serve("GET", "scrape/movie", ScrapperProxyFake::fixture(c.answer));
        size_t asked = proxy.requests("scrape/movie").size();
        auto id = failedVideo(c.name);
        Notices notices({kScrapperStart, kScrapperFinished});
        ASSERT_TRUE(rescrape());
        EXPECT_EQ(proxy.requests("scrape/movie").size(), asked + 1);
        auto item = stored(id);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->type, c.type);
        EXPECT_EQ(item->isScrapedFailed.value_or(false), c.stillFailed);
        EXPECT_EQ(notices.count(kScrapperStart), 1);
        EXPECT_EQ(notices.count(kScrapperFinished), 1);
        EXPECT_FALSE(MediaScrapper::shared().isScrapping.load());
        // Cleared so that the next case's rescrape takes its own video only.
        manager->deleteMediaItem(id, false);
    }
}

TEST_F(Rescrape, AnEpisodeOfAStoredShowIsJoinedInPlaceAndKeepsItsFavourite) {
    auto id = failedVideo("Show.S01E05.mkv");
    FavoriteMediaItem favourite;
    favourite.id = UUID();
    favourite.mediaItemId = id;
    favourite.type = MediaType::Video;
    ASSERT_TRUE(manager->insertFavorites({favourite}).ok());
    size_t asked = sharedScrapperProxy().requests().size();
    pushesStart = pushesSoFar();

    ASSERT_TRUE(rescrape());
    auto item = stored(id);
    ASSERT_TRUE(item) << "the same item, by its id";
    EXPECT_EQ(item->type, MediaType::TV);
    EXPECT_EQ(item->seasonNumber, 1);
    EXPECT_EQ(item->tvInfoId, showID);
    EXPECT_EQ(item->tvInfoTmdbId, 1396);
    EXPECT_FALSE(item->isScrapedFailed.value_or(false));
    EXPECT_EQ(sharedScrapperProxy().requests().size(), asked) << "the stored show answers, not the proxy";
    auto favourites = manager->fetchAllFavorites();
    ASSERT_TRUE(favourites.ok());
    ASSERT_EQ(favourites->size(), 1u);
    EXPECT_EQ(favourites->front().mediaItemId, id);
    // One update of its cloud record: no delete that could land after the re-push.
    auto pushes = syncCallsSince(pushesStart);
    std::vector<std::string> ofItem;
    for (const auto& call : pushes)
        if (call.find(id.uuidString()) != std::string::npos) ofItem.push_back(call);
    ASSERT_EQ(ofItem.size(), 1u);
    EXPECT_EQ(ofItem.front().rfind("updateMediaItemToCloud ", 0), 0u) << ofItem.front();
}

TEST_F(Rescrape, NothingFailedCompletesAtOnceWithoutANotice) {
    Notices notices({kScrapperStart, kScrapperFinished});
    int calls = 0;
    MediaScrapper::shared().scrapeFailedVideoFiles([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(notices.count(kScrapperStart), 0);
    EXPECT_FALSE(MediaScrapper::shared().isScrapping.load());
}

// isScrapping is shared with the full scans: the rescrape ending clears it only when no other
// run still holds it.
TEST_F(Rescrape, ScrappingStaysSetWhileAnotherRunHoldsIt) {
    sharedScrapperProxy().serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-code-0-no-data.json"));
    failedVideo("Another.Film.2003.mkv");
    auto& scrapper = MediaScrapper::shared();
    scrapper.beginScrappingRun(); // a full scan, say
    ASSERT_TRUE(rescrape());
    EXPECT_TRUE(scrapper.isScrapping.load());
    EXPECT_TRUE(scrapper.endScrappingRun());
    EXPECT_FALSE(scrapper.isScrapping.load());
}

TEST_F(Rescrape, TheTmdbRefreshAsksOncePerMovieAndShowSeasonByStoredIds) {
    auto& proxy = sharedScrapperProxy();
    proxy.serve("GET", "movie/949", ScrapperProxyFake::fixture("movie-heat.json"));
    proxy.serve("GET", "movie/950", ScrapperProxyFake::Response::withStatus(404));
    for (int season : {0, 1, 3})
        proxy.serve("GET", "tv/1396/season/" + std::to_string(season), ScrapperProxyFake::fixture("tv-breaking-bad.json"));
    auto before = proxy.requests().size();
    SharedSettings::setLastCorvaneUpdateDate(std::nullopt);
    Notices notices({kScrapperRefreshTmdbInfoStart, kScrapperRefreshTmdbInfoFinished});
    auto& scrapper = MediaScrapper::shared();
    scrapper.refreshAllMediaItemTmdbInfo();
    scrapper.refreshAllMediaItemTmdbInfo(); // ignored while the first runs
    ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kScrapperRefreshTmdbInfoFinished) > 0; }, 60));
    EXPECT_EQ(notices.count(kScrapperRefreshTmdbInfoStart), 1);
    EXPECT_EQ(notices.count(kScrapperRefreshTmdbInfoFinished), 1);
    EXPECT_FALSE(scrapper.isRefreshTmdbInfo.load());
    EXPECT_TRUE(SharedSettings::lastCorvaneUpdateDate());
    auto requests = proxy.requests();
    std::multiset<std::string> asked;
    for (size_t i = before; i < requests.size(); ++i) asked.insert(requests[i].endpoint);
    // The visible seasons that hold files: the disabled and private episodes do not count.
    EXPECT_EQ(asked, (std::multiset<std::string>{"movie/949", "movie/950", "tv/1396/season/0", "tv/1396/season/1",
                                                 "tv/1396/season/3"}));
}

TEST_F(Rescrape, AnEmptyLibraryRefreshesNothingAndLeavesTheDate) {
    onContext([&] {
        for (const auto& [name, row] : rows) ctx->deleteObject(row);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    SharedSettings::setLastCorvaneUpdateDate(std::nullopt);
    Notices notices({kScrapperRefreshTmdbInfoStart, kScrapperRefreshTmdbInfoFinished});
    MediaScrapper::shared().refreshAllMediaItemTmdbInfo();
    ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kScrapperRefreshTmdbInfoFinished) > 0; }, 60));
    EXPECT_EQ(notices.count(kScrapperRefreshTmdbInfoStart), 1);
    EXPECT_FALSE(SharedSettings::lastCorvaneUpdateDate());
}

} // namespace
