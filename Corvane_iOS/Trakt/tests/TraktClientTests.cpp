// The Trakt client against its loopback fake: sign-in and the stored token, the requests'
// paths, query keys and headers (the profile of me and the sign-in page among them), and one
// answer per call also when it cannot be sent, is refused or stalls.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Gives each test a folder named after it, with the token file and the logs inside. Members are
// destroyed in reverse order, so the client goes before the fake it talks to.
class TraktClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = freshFolder(std::string("trakt-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        CXLogger::configure({systemLog, folder + "/logs"});
        client = std::make_unique<TraktClient>(folder + "/token");
    }
    void TearDown() override {
        CXLogger::flush();
        CXLogger::reset();
    }

    std::string logText() {
        // Flushed first, so the text also holds lines the logger still had queued.
        CXLogger::flush();
        return systemLog->text();
    }

    TraktFake fake;
    std::string folder;
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::unique_ptr<TraktClient> client;
};

// Counts the answers of one call; the first one is kept.
template <class Value> struct Answers {
    // Atomic because wait() and the tests read it without taking the mutex.
    std::atomic<int> count{0};
    std::optional<Value> first;
    std::mutex mutex;
    // Stores the value before raising the count, so whoever sees a count above 0 finds `first`
    // filled. Later answers only raise the count, which is how a call that answers twice shows up.
    void take(Value value) {
        {
            std::lock_guard lock(mutex);
            if (!first) first.emplace(std::move(value));
        }
        ++count; // last: a waiter may drop this object as soon as it sees the count
    }
    // Runs the main loop while it waits, so answers delivered there can arrive; false when none
    // came within the limit of 30.
    bool wait() {
        return MainLoop::runUntil([&] { return count > 0; }, 30);
    }
};

// Signs in, checks the exchange's body and the stored file, then opens further clients on the same
// path to show that both the token and the sign-out outlast the client that made them.
TEST_F(TraktClientTest, SignInStoresTheTokenForTheUserOnlyAndNeverLogsIt) {
    EXPECT_FALSE(client->isSignedIn());
    ASSERT_TRUE(signInTrakt(*client, fake));
    auto grant = nlohmann::json::parse(fake.http().requests("/oauth/token").back().body);
    EXPECT_EQ(grant["grant_type"], "authorization_code");
    EXPECT_EQ(grant["code"], "code-1");
    EXPECT_EQ(grant["redirect_uri"], "lumora://trakt-oauth");
    EXPECT_EQ(grant["client_id"], "lumora-test-client");

    struct stat info {};
    ASSERT_EQ(::stat((folder + "/token").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A later run reads it back on first use.
    TraktClient again(folder + "/token");
    EXPECT_TRUE(again.isSignedIn());

    // logText() flushes the logger, so the log files read next are complete as well.
    EXPECT_EQ(logText().find(fake.accessToken()), std::string::npos);
    for (const auto& file : CXLogger::sortedLogFileInfos())
        EXPECT_EQ(readText(file.path()).find(fake.accessToken()), std::string::npos);

    // Signing out must also undo the stored token, not just the copy in memory: a new client on
    // the same path has to start signed out.
    again.signOut();
    EXPECT_FALSE(again.isSignedIn());
    EXPECT_FALSE(TraktClient(folder + "/token").isSignedIn());
}

TEST_F(TraktClientTest, AFailedExchangeLeavesTheClientSignedOut) {
    client->configure(traktConfiguration(fake));
    fake.failWith("/oauth/token", 400);
    // Two optionals are nested here: the outer one says that an answer came, the inner one holds
    // the error if there was one.
    Answers<std::optional<NSError>> answers;
    client->exchangeCode("bad", [&](std::optional<NSError> error) { answers.take(error); });
    ASSERT_TRUE(answers.wait());
    ASSERT_TRUE(answers.first->has_value());
    // The HTTP status of the refused exchange comes back as the error's code.
    EXPECT_EQ((*answers.first)->code, 400);
    EXPECT_FALSE(client->isSignedIn());
}

TEST_F(TraktClientTest, WithoutATokenAnAuthorisedCallAnswersAnErrorAndSendsNothing) {
    client->configure(traktConfiguration(fake));
    // A matching result is ready on the fake, so an error below comes from the missing token and
    // not from missing data.
    fake.addSearchResults(949, {TraktFake::movie(16, 949)});
    Answers<Result<std::vector<TraktSearchResult>>> search;
    client->searchTMDB(949, "movie", "min", [&](auto result) { search.take(std::move(result)); });
    Answers<std::optional<NSError>> add;
    // The first list is movies, the second episodes: this would add the movie with Trakt id 16 and
    // no episode.
    client->addToHistory({{16, "2026-12-01T00:00:00.000Z"}}, {}, [&](auto error) { add.take(error); });
    Answers<Result<std::vector<TraktHistoryEntry>>> history;
    client->history(std::nullopt, Date::now(), "min", 1, 10,
                    [&](auto result) { history.take(std::move(result)); });
    ASSERT_TRUE(search.wait() && add.wait() && history.wait());
    EXPECT_EQ(search.first->error().code, TraktClient::notSignedIn);
    EXPECT_EQ((*add.first)->code, TraktClient::notSignedIn);
    EXPECT_EQ(history.first->error().code, TraktClient::notSignedIn);
    // Looks at the requests of all paths, so not even an attempt to get a token may have gone out.
    EXPECT_TRUE(fake.http().requests().empty());
    // Runs what is still queued before counting, so a second answer to one of the calls would
    // show: three calls, three answers.
    MainLoop::drain();
    EXPECT_EQ(search.count + add.count + history.count, 3);
}

TEST_F(TraktClientTest, RequestsCarryTheirPathsQueryKeysAndHeaders) {
    ASSERT_TRUE(signInTrakt(*client, fake));
    // Both results sit under the same TMDB id and differ in type, so a request that lost its type
    // would bring back two.
    fake.addSearchResults(1399, {TraktFake::episode(73640, 63056, 1, 1), TraktFake::movie(5, 1399)});
    Answers<Result<std::vector<TraktSearchResult>>> search;
    client->searchTMDB(1399, "episode", "min", [&](auto result) { search.take(std::move(result)); });
    ASSERT_TRUE(search.wait());
    ASSERT_TRUE(search.first->ok());
    ASSERT_EQ((*search.first)->size(), 1u); // the fake filters by type, like Trakt
    const auto& found = (*search.first)->front();
    ASSERT_TRUE(found.episode);
    EXPECT_EQ(found.episode->ids.trakt, 73640);
    // The episode's own TMDB id, which differs from the 1399 that was searched for.
    EXPECT_EQ(found.episode->ids.tmdb, 63056);
    auto request = fake.http().requests("/search/tmdb/1399").back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, "type=episode&extended=min");
    EXPECT_EQ(request.header("trakt-api-key"), "lumora-test-client");
    EXPECT_EQ(request.header("trakt-api-version"), "2");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + fake.accessToken());

    Answers<std::optional<NSError>> removal;
    client->removeFromHistory({}, {{73640, std::nullopt}}, [&](auto error) { removal.take(error); });
    ASSERT_TRUE(removal.wait());
    EXPECT_FALSE(removal.first->has_value());
    auto body = fake.historyBodies("/sync/history/remove").back();
    // Compared as parsed JSON, so key order and spacing don't matter. The item without a moment
    // has no "watched_at" key, and the empty movie list is still sent as a list.
    EXPECT_EQ(body, nlohmann::json::parse(R"({"movies":[],"episodes":[{"ids":{"trakt":73640}}]})"));

    // 1.8e9 seconds since 1970 is 2027-01-15 08:00 UTC; 7 * 86400 = 604800 seconds earlier is
    // 2027-01-08 at the same hour.
    const Date end(1.8e9), start(1.8e9 - 7 * 86400);
    // One round with a start and one without: in the second, "start_at" must be missing from the
    // query altogether, not sent empty.
    for (std::optional<Date> from : {std::optional<Date>(start), std::optional<Date>()}) {
        Answers<Result<std::vector<TraktHistoryEntry>>> history;
        // The largest 64-bit limit must reach the query with all its digits, neither rounded nor
        // wrapped to a negative number.
        client->history(from, end, "min", 1, INT64_MAX,
                        [&](auto result) { history.take(std::move(result)); });
        ASSERT_TRUE(history.wait());
        EXPECT_TRUE(history.first->ok());
        EXPECT_EQ(fake.http().requests("/users/me/history").back().query,
                  std::string("extended=min") + (from ? "&start_at=2027-01-08T08:00:00.000Z" : "") +
                      "&end_at=2027-01-15T08:00:00.000Z&page=1&limit=9223372036854775807");
    }
}

TEST_F(TraktClientTest, RefusedFailedAndStalledCallsAnswerOnceWithAnError) {
    ASSERT_TRUE(signInTrakt(*client, fake));
    // Two seconds without data: the stall lasts until the fake goes.
    client->configure(traktConfiguration(fake, 2));
    fake.addSearchResults(949, {TraktFake::movie(16, 949)});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        long code; // 0: a transport error
    } cases[] = {
        {"server error", [&] { fake.failWith("/search/tmdb/949", 503); }, 503},
        {"token refused", [&] { fake.failWith("/search/tmdb/949", 401); }, 401},
        {"stalled", [&] { fake.stall("/search/tmdb/949"); }, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before set on this path, so each case meets only its own failure.
        fake.heal("/search/tmdb/949");
        c.arrange();
        Answers<Result<std::vector<TraktSearchResult>>> search;
        client->searchTMDB(949, "movie", "min", [&](auto result) { search.take(std::move(result)); });
        ASSERT_TRUE(search.wait());
        ASSERT_FALSE(search.first->ok());
        // A reply with a status gives that status as the error's code. A stalled call has no
        // status, so it is recognised by the URL loading error domain instead.
        if (c.code)
            EXPECT_EQ(search.first->error().code, c.code);
        else
            EXPECT_EQ(search.first->error().domain, NSURLErrorDomain);
        // The count is read only after the queue has run dry, so a late second answer, say from a
        // timeout after a failure, would be caught.
        MainLoop::drain();
        EXPECT_EQ(search.count, 1);
    }
}

TEST_F(TraktClientTest, TheTokenIsRenewedOnlyWhenItIsAboutToExpire) {
    fake.setTokenLifetime(3600); // within the default day's margin
    ASSERT_TRUE(signInTrakt(*client, fake));
    // A copy of the token from the sign-in, taken before the renewal makes the fake hand out
    // another.
    auto first = fake.accessToken();
    Answers<std::optional<NSError>> renewal;
    client->refreshTokenIfNeeded([&](auto error) { renewal.take(error); });
    ASSERT_TRUE(renewal.wait());
    EXPECT_FALSE(renewal.first->has_value());
    // Sign-in and renewal post to the same path; the last request is the renewal, told apart by
    // its grant type.
    auto grant = nlohmann::json::parse(fake.http().requests("/oauth/token").back().body);
    EXPECT_EQ(grant["grant_type"], "refresh_token");
    EXPECT_EQ(grant["refresh_token"], "trakt-refresh-1");
    EXPECT_NE(fake.accessToken(), first);

    // The renewed token is the one sent, and the one a later run reads.
    fake.addSearchResults(949, {TraktFake::movie(16, 949)});
    Answers<Result<std::vector<TraktSearchResult>>> search;
    client->searchTMDB(949, "movie", "min", [&](auto result) { search.take(std::move(result)); });
    ASSERT_TRUE(search.wait());
    EXPECT_TRUE(search.first->ok());

    // Counted after the sign-in and the renewal, so the check at the end sees just what the next
    // call adds.
    const size_t exchanges = fake.http().requestCount("/oauth/token");
    Answers<std::optional<NSError>> early;
    // With a lifetime of 3600 seconds and a margin of 60, the token isn't due yet: the call still
    // answers, without an error, and sends no exchange.
    client->refreshTokenIfNeeded([&](auto error) { early.take(error); }, /*margin*/ 60);
    ASSERT_TRUE(early.wait());
    EXPECT_FALSE(early.first->has_value());
    EXPECT_EQ(fake.http().requestCount("/oauth/token"), exchanges);
}

TEST_F(TraktClientTest, TheProfileOfMeAndTheSignInPageAddress) {
    // Configured but not signed in: the first profile call must fail for want of a token, not of a
    // client id or address.
    client->configure(traktConfiguration(fake));
    Answers<Result<TraktUserProfile>> early;
    client->userProfile("full", [&](auto result) { early.take(std::move(result)); });
    ASSERT_TRUE(early.wait());
    EXPECT_EQ(early.first->error().code, TraktClient::notSignedIn) << "signed out: nothing to ask";

    ASSERT_TRUE(signInTrakt(*client, fake));
    fake.setProfile(fake.profileWithAvatar("Ada Lovelace", true));
    Answers<Result<TraktUserProfile>> profile;
    client->userProfile("full", [&](auto result) { profile.take(std::move(result)); });
    ASSERT_TRUE(profile.wait());
    ASSERT_TRUE(profile.first->ok());
    EXPECT_EQ((*profile.first)->username, "lumora-user");
    EXPECT_EQ((*profile.first)->name, "Ada Lovelace");
    // The fake serves the avatar under its own address, so the expected value is built from its
    // base URL.
    EXPECT_EQ((*profile.first)->avatarFull, fake.baseURL() + "/avatar.png");
    auto request = fake.http().requests("/users/me").back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, "extended=full");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + fake.accessToken());
    EXPECT_EQ(request.header("trakt-api-key"), "lumora-test-client");

    // A state or redirect with query characters stays one value each.
    auto page = client->signInPageURL("a&b=c d");
    ASSERT_TRUE(page);
    // Inside the state "&" becomes %26, "=" becomes %3D and the space %20, so it can't end early
    // or add a key. In the redirect the slashes are escaped and the colon stays.
    EXPECT_EQ(page->absoluteString(),
              "https://trakt.tv/oauth/authorize?response_type=code&client_id=lumora-test-client"
              "&redirect_uri=lumora:%2F%2Ftrakt-oauth&state=a%26b%3Dc%20d");
    auto configuration = traktConfiguration(fake);
    // Only the client id is emptied; everything else is as it was when the page address could be
    // built.
    configuration.clientId.clear();
    client->configure(configuration);
    EXPECT_FALSE(client->signInPageURL("s")) << "no client id, no page";
}

TEST(TraktRecords, AProfileWithoutNameOrAvatarIsStillAProfile) {
    struct Case {
        const char* body;
        // Nothing here means the whole record is refused. An unusable name or avatar costs just
        // that field: the name becomes empty and the avatar absent.
        std::optional<TraktUserProfile> expected;
    };
    const Case cases[] = {
        {R"({"username":"u","name":"N","images":{"avatar":{"full":"https://a/x.png"}}})",
         TraktUserProfile{"u", "N", "https://a/x.png"}},
        {R"({"username":"u","name":null,"images":null})", TraktUserProfile{"u", "", std::nullopt}},
        {R"({"username":"u","images":{"avatar":{"full":""}}})", TraktUserProfile{"u", "", std::nullopt}},
        {R"({"username":"u","images":{"avatar":"x"}})", TraktUserProfile{"u", "", std::nullopt}},
        // The app would read these from disk or hand them to no loader: only web addresses.
        {R"({"username":"u","images":{"avatar":{"full":"file:///etc/hostname"}}})",
         TraktUserProfile{"u", "", std::nullopt}},
        {R"({"username":"u","images":{"avatar":{"full":"/etc/hostname"}}})",
         TraktUserProfile{"u", "", std::nullopt}},
        {R"([{"username":"u"}])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto profile = TraktRecords::readUserProfile(c.body);
        // Presence is asserted first, because the field checks below read through both optionals.
        ASSERT_EQ(profile.has_value(), c.expected.has_value());
        if (!profile) continue;
        EXPECT_EQ(profile->username, c.expected->username);
        EXPECT_EQ(profile->name, c.expected->name);
        EXPECT_EQ(profile->avatarFull, c.expected->avatarFull);
    }
}

TEST(TraktRecords, AnswersThatAreNotTheExpectedListAreRefusedAndBadElementsLeftOut) {
    // Empty text, an object, null, a list cut off, and a single entry not wrapped in a list: none
    // may pass as an empty list.
    for (const char* body : {"", "{}", "null", "[", "{\"type\":\"movie\"}"}) {
        EXPECT_FALSE(TraktRecords::readSearchResults(body)) << body;
        EXPECT_FALSE(TraktRecords::readHistory(body)) << body;
    }
    // Four elements go in and three come out: the number 1 is no object and is dropped, while the
    // two movies without a numeric Trakt id keep their entry and lose their movie.
    auto results = TraktRecords::readSearchResults(
        R"([1, {"type":"movie","movie":{"ids":{"tmdb":5}}}, {"type":"movie","movie":{"ids":{"trakt":"x"}}},
            {"type":"movie","movie":{"ids":{"trakt":7}}}])");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3u);
    EXPECT_FALSE((*results)[0].movie); // no Trakt id: unusable
    EXPECT_FALSE((*results)[1].movie);
    ASSERT_TRUE((*results)[2].movie);
    EXPECT_EQ((*results)[2].movie->ids.trakt, 7);
    // The TMDB id is optional: the movie is kept without it.
    EXPECT_FALSE((*results)[2].movie->ids.tmdb);
    // A refresh token alone doesn't make a token record.
    EXPECT_FALSE(TraktRecords::readToken(R"({"refresh_token":"r"})"));
    // The quarter second appears as 250 milliseconds, always in UTC.
    EXPECT_EQ(TraktRecords::iso8601(1.8e9 + 0.25), "2027-01-15T08:00:00.250Z");
}

} // namespace
