// Watched marks to the Trakt history and the history back into the library, through the real
// Trakt client against its loopback fake and the library store of the test container.
#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>

namespace {

using nlohmann::json;

class TraktSync : public ::testing::Test {
protected:
    void SetUp() override {
        CXLogger::configure({systemLog, freshFolder("trakt-sync-logs")});
        CXDefaults::set(std::nullopt, "enableTraktSyncRecord");
        ASSERT_TRUE(signInTrakt(TraktClient::shared(), fake));
        fake.http().clearLog();
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kRecentlyPlayedUpdated", nullptr, nullptr, [this](const Notification&) { ++announced; });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(observer);
        TraktClient::shared().signOut();
        CXDefaults::set(std::nullopt, "enableTraktSyncRecord");
        CXLogger::flush();
        CXLogger::reset();
    }

    bool logged(const std::string& text) {
        for (const auto& line : systemLog->lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<HttpFake::Request> lookups() {
        std::vector<HttpFake::Request> found;
        for (auto& request : fake.http().requests())
            if (request.path.rfind("/search/tmdb/", 0) == 0) found.push_back(request);
        return found;
    }
    // The one history call of a push.
    json historyBody(const std::string& path) {
        EXPECT_TRUE(fake.http().waitForRequests(path, 1, std::chrono::seconds(30)));
        auto bodies = fake.historyBodies(path);
        return bodies.empty() ? json() : bodies.back();
    }
    // Runs after every push run submitted before it has read the setting.
    void drainTraktQueue() {
        std::atomic<bool> done{false};
        SharedUtils::traktMarkWatchedStatusQueue()->asyncBarrier([&] { done = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done.load(); }, 30));
    }

    TraktFake fake;
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::atomic<int> announced{0};
    NotificationToken observer;
};

TEST_F(TraktSync, AWatchedMovieIsLookedUpOnceAndAddedByItsTraktID) {
    fake.addSearchResults(949, {TraktFake::movie(16, 949), TraktFake::movie(17, 949)});
    const double before = Date::now().timeIntervalSince1970();
    SharedUtils::syncTraktWatchedStatus(true, MediaType::Movie, {949, 949});
    auto body = historyBody("/sync/history");
    ASSERT_EQ(body["movies"].size(), 1u); // only the first matching result
    EXPECT_EQ(body["movies"][0]["ids"]["trakt"], 16);
    EXPECT_TRUE(body["episodes"].empty());
    // Stamped when the entry was made, in UTC.
    auto stamp = body["movies"][0]["watched_at"].get<std::string>();
    EXPECT_GE(stamp, TraktRecords::iso8601(before).substr(0, 19));
    EXPECT_EQ(stamp.back(), 'Z');
    EXPECT_EQ(lookups().size(), 1u);
    EXPECT_EQ(lookups()[0].query, "type=movie&extended=min");
    EXPECT_TRUE(MainLoop::runUntil(
        [&] { return logged("Trakt mark movie watched succeed traktIDs: [{trakt: 16"); }, 30));
}

TEST_F(TraktSync, TheMediaTypeChoosesTheKindOfLookupAndList) {
    struct Case {
        MediaType type;
        const char* kind;
        const char* list;
    } cases[] = {{MediaType::TV, "episode", "episodes"},
                 {MediaType::TVSeason, "episode", "episodes"},
                 {MediaType::TVEpisode, "episode", "episodes"},
                 {MediaType::Video, "movie", "movies"},
                 {MediaType::MovieCollection, "movie", "movies"}};
    fake.addSearchResults(100, {TraktFake::movie(1, 100), TraktFake::episode(2, 100)});
    size_t removals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fake.http().clearLog();
        SharedUtils::syncTraktWatchedStatus(false, c.type, {100});
        ASSERT_TRUE(fake.http().waitForRequests("/sync/history/remove", 1, std::chrono::seconds(30)));
        ++removals;
        auto body = fake.historyBodies("/sync/history/remove").back();
        EXPECT_EQ(lookups().at(0).query, std::string("type=") + c.kind + "&extended=min");
        ASSERT_EQ(body[c.list].size(), 1u);
        EXPECT_EQ(body[c.list][0], json::parse(std::string(R"({"ids":{"trakt":)") +
                                               (c.kind == std::string("movie") ? "1" : "2") + "}}"));
    }
    EXPECT_EQ(removals, std::size(cases));
}

TEST_F(TraktSync, UnmatchedAndFailedLookupsStillEndInOneHistoryCall) {
    fake.addSearchResults(1, {TraktFake::movie(11, 999)});          // another movie's id
    fake.addSearchResults(2, {TraktFake::movie(12, std::nullopt)}); // no TMDB id at all
    fake.addSearchResults(3, {TraktFake::movie(13, 3)});
    fake.failWith("/search/tmdb/3", 500);
    SharedUtils::syncTraktWatchedStatus(true, MediaType::Movie, {1, 2, 3});
    auto body = historyBody("/sync/history");
    EXPECT_TRUE(body["movies"].empty());
    EXPECT_TRUE(body["episodes"].empty());
    EXPECT_EQ(lookups().size(), 3u);
    EXPECT_TRUE(MainLoop::runUntil([&] { return logged("Trakt answered HTTP 500"); }, 30));
}

TEST_F(TraktSync, TheSettingAndTheSignedOutStateStopThePush) {
    fake.addSearchResults(949, {TraktFake::movie(16, 949)});
    CXDefaults::set(false, "enableTraktSyncRecord");
    SharedUtils::syncTraktWatchedStatus(true, MediaType::Movie, {949});
    drainTraktQueue();
    SharedUtils::syncTraktWatchedStatus(true, MediaType::Movie, {});
    CXDefaults::set(true, "enableTraktSyncRecord");
    TraktClient::shared().signOut();
    SharedUtils::syncTraktWatchedStatus(true, MediaType::Movie, {949});
    drainTraktQueue();
    MainLoop::drain();
    EXPECT_TRUE(fake.http().requests().empty());
}

TEST_F(TraktSync, ARefusedTokenOrAFailedHistoryCallIsLogged) {
    fake.addSearchResults(949, {TraktFake::movie(16, 949)});
    fake.failWith("/sync/history", 502);
    SharedUtils::syncTraktWatchedStatus(true, MediaType::Movie, {949});
    EXPECT_TRUE(MainLoop::runUntil([&] { return logged("Trakt answered HTTP 502"); }, 30));

    // The user revoked the app: every call is refused, the push still ends, in log lines.
    fake.failWith("/search/tmdb/949", 401);
    fake.failWith("/sync/history/remove", 401);
    SharedUtils::syncTraktWatchedStatus(false, MediaType::Movie, {949});
    ASSERT_TRUE(fake.http().waitForRequests("/sync/history/remove", 1, std::chrono::seconds(30)));
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            size_t refusals = 0;
            for (const auto& line : systemLog->lines())
                refusals += line.find("Trakt refused the access token") != std::string::npos;
            return refusals >= 2;
        },
        30));
}

class TraktPull : public TraktSync {
protected:
    void SetUp() override {
        TraktSync::SetUp();
        auto& store = LocalDBManager::shared();
        auto ctx = store.managedContext();
        ctx->performAndWait([&] {
            auto movie = ctx->insertNew<MovieInfoEntity>();
            movie->setId(UUID());
            movie->setTmdbID(movieTmdb);
            auto show = ctx->insertNew<TVInfoEntity>();
            show->setId(UUID());
            show->setTmdbID(showTmdb);
            auto add = [&](const std::string& name, int season, int number) {
                auto row = ctx->insertNew<MediaItemEntity>();
                row->setId(UUID());
                row->setFileName(name);
                row->setType(std::string(season < 0 ? "Movie" : "TV"));
                row->setSeasonNumber(season);
                row->setEpisodeNumber(number);
                row->setUpdateDate(Date(1000));
                if (season < 0)
                    row->setMovieInfo(movie);
                else
                    row->setTvInfo(show);
                rows[name] = row;
            };
            add("film.mkv", -1, -1);
            add("S01E02.mkv", 1, 2);
            add("S01E03.mkv", 1, 3);
        });
        ASSERT_TRUE(store.coreDataStack().saveContext());
    }
    double stamped(const std::string& name) {
        double value = 0;
        LocalDBManager::shared().managedContext()->performAndWait(
            [&] { value = rows[name]->updateDate().value_or(Date(0)).timeIntervalSince1970(); });
        return value;
    }
    // Runs a pull; the completion must come exactly once.
    bool pull(TraktSyncPeriodType period) {
        auto answers = std::make_shared<std::atomic<int>>(0);
        auto result = std::make_shared<std::atomic<bool>>(false);
        SharedUtils::syncTraktHistory(period, [answers, result](bool ok) {
            *result = ok;
            ++*answers;
        });
        EXPECT_TRUE(MainLoop::runUntil([&] { return *answers > 0; }, 30));
        // Queued stamps ran once a later block on the context has.
        LocalDBManager::shared().managedContext()->performAndWait([] {});
        MainLoop::drain();
        EXPECT_EQ(*answers, 1);
        return *result;
    }

    // Unique per test: the store of the test program is shared by its tests.
    const int64_t movieTmdb =
        500000 +
        int64_t(std::hash<std::string>()(::testing::UnitTest::GetInstance()->current_test_info()->name()) %
                100000);
    const int64_t showTmdb = movieTmdb + 1000000;
    std::map<std::string, std::shared_ptr<MediaItemEntity>> rows;
};

TEST_F(TraktPull, TheHistoryStampsTheMatchingItemsAndAnnouncesIt) {
    fake.setHistory(
        json::array({TraktFake::movieEntry(16, movieTmdb), TraktFake::episodeEntry(showTmdb, 1, 2),
                     json{{"type", "show"}, {"show", {{"ids", {{"trakt", 3}, {"tmdb", showTmdb}}}}}},
                     TraktFake::episodeEntry(std::nullopt, 1, 3),
                     json{{"type", "episode"}, {"show", {{"ids", {{"trakt", 3}, {"tmdb", showTmdb}}}}}}}));
    const double before = Date::now().timeIntervalSince1970();
    EXPECT_TRUE(pull(TraktSyncPeriodType::days_7));
    EXPECT_GE(stamped("film.mkv"), before);
    EXPECT_GE(stamped("S01E02.mkv"), before);
    EXPECT_EQ(stamped("S01E03.mkv"), 1000); // its entry names no show id
    EXPECT_EQ(announced, 1);

    auto request = fake.http().requests("/users/me/history").back();
    EXPECT_NE(request.query.find("extended=min&start_at="), std::string::npos);
    EXPECT_NE(request.query.find("&page=1&limit=9223372036854775807"), std::string::npos);
}

TEST_F(TraktPull, ThePeriodSetsTheWindowStartByTheCalendar) {
    const Date now(1.8e9);
    auto calendar = Calendar::current();
    struct Case {
        TraktSyncPeriodType period;
        CalendarComponent unit;
        int amount;
    } cases[] = {{TraktSyncPeriodType::days_7, CalendarComponent::day, -7},
                 {TraktSyncPeriodType::month_1, CalendarComponent::month, -1},
                 {TraktSyncPeriodType::months_6, CalendarComponent::month, -6},
                 {TraktSyncPeriodType::all, CalendarComponent::year, -20}};
    for (const auto& c : cases)
        EXPECT_EQ(SharedUtils::traktHistoryWindowStart(c.period, now), calendar.date(c.unit, c.amount, now));
    // 20 calendar years, not 20 × 365 days.
    EXPECT_EQ(
        TraktRecords::iso8601(
            SharedUtils::traktHistoryWindowStart(TraktSyncPeriodType::all, now)->timeIntervalSince1970())
            .substr(0, 10),
        "2007-01-15");

    fake.setHistory(json::array());
    EXPECT_TRUE(pull(TraktSyncPeriodType::all));
    auto query = fake.http().requests("/users/me/history").back().query;
    auto start = query.find("start_at=");
    ASSERT_NE(start, std::string::npos);
    auto year = std::stoi(query.substr(start + 9, 4));
    auto thisYear = std::stoi(TraktRecords::iso8601(Date::now().timeIntervalSince1970()).substr(0, 4));
    EXPECT_EQ(thisYear - year, 20);
    EXPECT_EQ(announced, 0); // an empty history announces nothing
}

TEST_F(TraktPull, AFailedRefusedOrStalledReadCompletesWithFalseAndChangesNothing) {
    fake.setHistory(json::array({TraktFake::movieEntry(16, movieTmdb)}));
    TraktClient::shared().configure(traktConfiguration(fake, 2));
    for (auto arrange : {std::function<void()>([&] { fake.failWith("/users/me/history", 500); }),
                         std::function<void()>([&] { fake.failWith("/users/me/history", 401); }),
                         std::function<void()>([&] { fake.stall("/users/me/history"); }),
                         std::function<void()>([&] { TraktClient::shared().signOut(); })}) {
        fake.heal("/users/me/history");
        arrange();
        EXPECT_FALSE(pull(TraktSyncPeriodType::year_1));
    }
    EXPECT_EQ(stamped("film.mkv"), 1000);
    EXPECT_EQ(announced, 0);
}

} // namespace
