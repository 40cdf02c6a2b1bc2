// The remote configuration, fetched from a loopback server.
#include "Corvane_iOS/Model/ServerConfigManager.h"

#include "tests/support/HostileJSON.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Runs one fetch and waits for its completion (which comes on the session's own queue).
std::optional<Result<ServerConfigure>> fetch(const ServerConfigManager& manager) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<ServerConfigure>> result;
    manager.fetchConfig([&](Result<ServerConfigure> r) {
        // The completion runs on another thread, so the result is written under the lock.
        // Notifying before the lock is released keeps the waiter from returning and destroying the
        // condition variable in the middle of notify_all().
        std::lock_guard lock(mutex);
        result = std::move(r);
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a completion that came before the wait began. If
    // 20 seconds pass, the result is still empty, which callers can tell apart from a fetch that
    // failed.
    done.wait_for(lock, std::chrono::seconds(20), [&] { return result.has_value(); });
    return result;
}

} // namespace

TEST(ServerConfigManager, FetchesAndDecodesTheDocument) {
    HttpFake fake;
    fake.route("/config.json",
               HttpFake::Response::text(
                   R"({"minimum_version":"2.1.0","minimum_ios_version":"16.0","ios_upgrade_url":"",
                                       "app_id":"id123","android_version":"3.0","products":[{"id":"pro"}]})",
                   "application/json"));
    ServerConfigManager manager(*URL::string(fake.url("/config.json")));
    auto result = fetch(manager);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok()) << result->error().localizedDescription();
    EXPECT_EQ((*result)->minimum_version, "2.1.0");
    EXPECT_EQ((*result)->minimum_ios_version, "16.0");
    // An empty string is kept as a value and not turned into an absent one.
    EXPECT_EQ((*result)->ios_upgrade_url, "");
    EXPECT_EQ((*result)->app_id, "id123");
    // A field without a member of its own is kept in others, and app_id, which has one, is not
    // repeated there.
    EXPECT_EQ((*result)->others["android_version"], "3.0");
    EXPECT_FALSE((*result)->others.contains("app_id"));

    auto requests = fake.requests("/config.json");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
}

TEST(ServerConfigManager, MalformedOrFailedAnswersFail) {
    HttpFake fake;
    // Each answer arrives but must not become a configuration: a body that is not JSON, an array
    // at the top, a number where a string belongs, a 404 with a JSON body, and nesting that is far
    // too deep.
    struct Case {
        const char* path;
        HttpFake::Response response;
    } cases[] = {
        {"/not-json", HttpFake::Response::text("<html>maintenance</html>", "text/html")},
        {"/array", HttpFake::Response::text("[1,2]", "application/json")},
        {"/wrong-kind", HttpFake::Response::text(R"({"minimum_version": 2})", "application/json")},
        {"/missing", HttpFake::Response::withStatus(404, R"({"minimum_version":"1.0"})")},
        // Kept unread, an unknown field is still copied with the record: nested 100 000 deep,
        // its copy would end the app at every launch while the answer is served.
        {"/deep", HttpFake::Response::text(deeplyNestedJSON(100'000), "application/json")},
        {"/deep-unknown-field",
         HttpFake::Response::text(
             withDeeplyNestedValue(R"({"minimum_version":"1.0","app_id":"a","products":)", 100'000, "}"),
             "application/json")},
    };
    for (const auto& c : cases) {
        fake.route(c.path, c.response);
        // The temporary manager lives until the end of this statement, and so past the wait inside
        // fetch().
        auto result = fetch(ServerConfigManager(*URL::string(fake.url(c.path))));
        // An empty result would mean that the completion never came. A bad answer still has to
        // call it, with an error.
        ASSERT_TRUE(result) << c.path;
        EXPECT_FALSE(result->ok()) << c.path;
    }
}

TEST(ServerConfigManager, StalledServerTimesOut) {
    HttpFake fake;
    auto stalled = HttpFake::Response::text(R"({"app_id":"late"})", "application/json");
    stalled.stall = std::chrono::milliseconds(5000);
    fake.route("/slow", stalled);
    // Three times matter here: the timeout of 0.5 s, the server's stall of 5 s and the limit of 4
    // s below. Ending under 4 s shows that the failure came from the timeout and not from waiting
    // out the stall.
    ServerConfigManager manager(*URL::string(fake.url("/slow")), 0.5);
    auto started = std::chrono::steady_clock::now();
    auto result = fetch(manager);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().domain, NSURLErrorDomain);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(ServerConfigManager, SharedManagerUsesTheConfiguredUrl) {
    EXPECT_EQ(ServerConfigManager::shared().timeoutSeconds(), 15);
    // A scheme shows that the configured address parsed as an absolute URL.
    EXPECT_TRUE(ServerConfigManager::shared().serverUrl().scheme());
}

// The launch and the first network path both ask at start: one request answers both, and
// once a configuration arrived the manager says so.
TEST(ServerConfigManager, AFetchUnderWayIsJoinedNotRepeated) {
    HttpFake fake;
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by mutex. The handler keeps its reply back until this is true, which holds the first
    // fetch open.
    bool release = false;
    fake.route("/config.json", [&](const HttpFake::Request&) {
        std::unique_lock lock(mutex);
        // The limit keeps the handler from blocking for good if the test stops before it sets
        // release.
        released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        return HttpFake::Response::text(
            R"({"minimum_version":"1","minimum_ios_version":"1","ios_upgrade_url":"",
                                           "app_id":"a"})",
            "application/json");
    });
    ServerConfigManager manager(*URL::string(fake.url("/config.json")));
    EXPECT_FALSE(manager.hasFetched());
    std::mutex answersMutex;
    std::condition_variable answered;
    std::vector<std::string> answers;
    // Completions may come on another thread, so answers has its own lock, apart from the one the
    // handler waits on. A failure is recorded as text: it still counts as an answer and then shows
    // up in the comparison.
    auto record = [&](Result<ServerConfigure> result) {
        std::lock_guard lock(answersMutex);
        answers.push_back(result.ok() ? result->app_id.value_or("") : "failed");
        answered.notify_all();
    };
    manager.fetchConfig(record);
    // The second fetch has to start while the first is under way. Waiting until the server has the
    // request, with its reply still held, makes sure of that.
    ASSERT_TRUE(fake.waitForRequests("/config.json", 1, std::chrono::seconds(20)));
    manager.fetchConfig(record);
    {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    }
    {
        std::unique_lock lock(answersMutex);
        // Joining must not swallow a completion: two calls, two answers, though only one request
        // was sent.
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() == 2; }));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(fake.requests("/config.json").size(), 1u);
    EXPECT_TRUE(manager.hasFetched());

    // A later fetch (asked for on purpose) sends the request again.
    auto again = fetch(manager);
    // release is still true, so this reply is not held. The request count goes from 1 to 2: a
    // fetch in progress is joined, but a finished one is not reused.
    ASSERT_TRUE(again && again->ok());
    EXPECT_EQ(fake.requests("/config.json").size(), 2u);
}
