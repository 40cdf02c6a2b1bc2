// The remote configuration, fetched from a loopback server.
#include "Corvane_iOS/Model/ServerConfigManager.h"

#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Runs one fetch and waits for its completion (which comes on the session's own queue).
std::optional<Result<ServerConfigure>> fetch(const ServerConfigManager& manager) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<ServerConfigure>> result;
    manager.fetchConfig([&](Result<ServerConfigure> r) {
        std::lock_guard lock(mutex);
        result = std::move(r);
        done.notify_all();
    });
    std::unique_lock lock(mutex);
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
    EXPECT_EQ((*result)->ios_upgrade_url, "");
    EXPECT_EQ((*result)->app_id, "id123");
    EXPECT_EQ((*result)->others["android_version"], "3.0");
    EXPECT_FALSE((*result)->others.contains("app_id"));

    auto requests = fake.requests("/config.json");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
}

TEST(ServerConfigManager, MalformedOrFailedAnswersFail) {
    HttpFake fake;
    struct Case {
        const char* path;
        HttpFake::Response response;
    } cases[] = {
        {"/not-json", HttpFake::Response::text("<html>maintenance</html>", "text/html")},
        {"/array", HttpFake::Response::text("[1,2]", "application/json")},
        {"/wrong-kind", HttpFake::Response::text(R"({"minimum_version": 2})", "application/json")},
        {"/missing", HttpFake::Response::withStatus(404, R"({"minimum_version":"1.0"})")},
    };
    for (const auto& c : cases) {
        fake.route(c.path, c.response);
        auto result = fetch(ServerConfigManager(*URL::string(fake.url(c.path))));
        ASSERT_TRUE(result) << c.path;
        EXPECT_FALSE(result->ok()) << c.path;
    }
}

TEST(ServerConfigManager, StalledServerTimesOut) {
    HttpFake fake;
    auto stalled = HttpFake::Response::text(R"({"app_id":"late"})", "application/json");
    stalled.stall = std::chrono::milliseconds(5000);
    fake.route("/slow", stalled);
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
    EXPECT_TRUE(ServerConfigManager::shared().serverUrl().scheme());
}
