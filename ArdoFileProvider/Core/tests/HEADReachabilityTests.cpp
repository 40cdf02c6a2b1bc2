/*
 * Checks the rule that maps an HTTP status to reachable or not, then sends real probes to a fake
 * server. The probe answers through a completion with a flag and an optional error, which the
 * tests bridge to a promise so that they can wait for it. A server that answers with a bad status
 * is unreachable without an error; a server that is not there is unreachable with one.
 */
#include "ArdoFileProvider/Core/HEADReachability.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <future>

TEST(HEADReachability, StatusRule) {
    for (int status : {200, 401, 403})
        EXPECT_TRUE(isReachableStatus(status)) << status;
    // 204 fails although it is a 2xx status, while 401 and 403 pass above, so the rule is a list
    // of statuses and not a range.
    for (int status : {204, 301, 404, 500, 503})
        EXPECT_FALSE(isReachableStatus(status)) << status;
    EXPECT_FALSE(isReachableStatus(std::nullopt));
}

TEST(HEADReachability, ProbesWithHEAD) {
    HttpFake fake;
    struct Case {
        const char* path;
        int status;
        bool reachable;
    } cases[] = {{"/ok", 200, true},
                 {"/login", 401, true},
                 {"/forbidden", 403, true},
                 {"/error", 500, false},
                 {"/gone", 404, false}};
    for (const auto& c : cases) {
        HttpFake::Response response;
        response.status = c.status;
        fake.route(c.path, response);
    }
    auto session = URLSession::make();
    for (const auto& c : cases) {
        // A promise can be set only once, so each case needs a new one.
        std::promise<std::pair<bool, std::optional<NSError>>> answer;
        probeReachabilityByHEAD(session, URLRequest(*URL::string(fake.url(c.path))),
                                [&](bool reachable, auto error) {
                                    answer.set_value({reachable, error});
                                });
        auto future = answer.get_future();
        // Without this fatal check, get() would block for good if the callback never came.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.path;
        auto [reachable, error] = future.get();
        EXPECT_EQ(reachable, c.reachable) << c.path;
        EXPECT_FALSE(error) << c.path;
    }
    // One request for each case: a retry or a second try with GET would push the count above five.
    ASSERT_EQ(fake.requests().size(), 5u);
    for (const auto& request : fake.requests())
        EXPECT_EQ(request.method, "HEAD");
}

TEST(HEADReachability, NoServerIsUnreachable) {
    std::string url;
    {
        // The fake is destroyed at the end of this block, before the probe starts; only the text
        // of its URL outlives it.
        HttpFake fake;
        url = fake.url("/");
    }
    std::promise<std::pair<bool, std::optional<NSError>>> answer;
    probeReachabilityByHEAD(URLSession::make(), URLRequest(*URL::string(url)),
                            [&](bool reachable, auto error) {
                                answer.set_value({reachable, error});
                            });
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [reachable, error] = future.get();
    EXPECT_FALSE(reachable);
    EXPECT_TRUE(error);
}
