/*
 * Drives the fake server with real clients and checks what they receive and what the fake logs:
 * scripted answers ahead of routes, stalled and dropped answers, and redirects followed up to an
 * app URL. Each test starts its own fake and asserts ready() before using it, so no log or route
 * carries over between tests.
 */
#include "tests/support/DriveFake.h"

#include <httplib.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Verification stays on, with the fake's own CA file as the trust root, so a successful request
// also shows that its certificate is accepted.
httplib::Client trustingClient(const DriveFake& fake) {
    httplib::Client client(fake.baseURL());
    client.set_ca_cert_path(DriveFake::caCertificateFile().c_str());
    client.enable_server_certificate_verification(true);
    return client;
}

TEST(DriveFake, ScriptedAnswersComeFirstThenTheRouteAndEveryRequestIsLogged) {
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    fake.route("POST", "/token", DriveFake::Response::json(R"({"access_token":"route"})"));
    // Scripted after the route, yet used first. It holds one answer, so the second POST falls
    // through to the route.
    fake.script("POST", "/token", {DriveFake::Response::withStatus(400, R"({"error":"first"})")});
    auto client = trustingClient(fake);

    auto first =
        client.Post("/token?x=1", {{"X-Test", "yes"}}, "grant_type=refresh_token&refresh_token=a%2Bb",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(first) << httplib::to_string(first.error());
    EXPECT_EQ(first->status, 400);
    auto second = client.Post("/token", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, R"({"access_token":"route"})");
    auto unknown = client.Get("/nowhere");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    auto log = fake.requests("/token");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].header("x-test"), "yes");
    EXPECT_EQ(log[0].queryItem("x"), "1");
    // "a%2Bb" must decode to "a+b"; treating the decoded plus as a form-encoded space would give
    // "a b".
    EXPECT_EQ(log[0].formField("refresh_token"), "a+b");
    // The second body was empty, so the field is absent, not an empty string.
    EXPECT_FALSE(log[1].formField("refresh_token"));
    // Two on /token and one on /nowhere: a request without a route is logged too.
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST(DriveFake, StalledAnswersWaitForTheReleaseAndDroppedOnesCloseTheConnection) {
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    fake.route("GET", "/slow", DriveFake::Response::stalled());
    fake.route("GET", "/gone", DriveFake::Response::dropped());
    // Starts as an error, so the assertion below fails unless the thread stored an answer. It is
    // read after join(), which orders the write before the read.
    httplib::Result slow{nullptr, httplib::Error::Unknown};
    std::thread caller([&] {
        auto client = trustingClient(fake);
        slow = client.Get("/slow");
    });
    // The request must have arrived before the release, or there might be nothing to release yet.
    ASSERT_TRUE(fake.waitForRequests("/slow", 1));
    fake.releaseStalled();
    caller.join();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 504);

    auto client = trustingClient(fake);
    auto gone = client.Get("/gone");
    // Accepts a transport error or an unusable answer; a 200 with a body is the one outcome ruled
    // out.
    EXPECT_FALSE(gone && gone->status == 200 && !gone->body.empty());
}

TEST(DriveFake, TheBrowserFollowsRedirectsUntilTheAppURL) {
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    fake.route("GET", "/authorize", [&](const DriveFake::Request& r) {
        // The state travels along with each hop: s1 goes from /authorize to /consent and on into
        // the app URL.
        return DriveFake::Response::redirect(fake.url("/consent?state=" + r.queryItem("state").value_or("")));
    });
    fake.route("GET", "/consent", [](const DriveFake::Request& r) {
        return DriveFake::Response::redirect("lumora://oauth-callback/dropbox?code=c1&state=" +
                                             r.queryItem("state").value_or(""));
    });
    fake.route("GET", "/page", DriveFake::Response::html("<p>no redirect</p>"));
    // An app URL with one slash after the scheme must end the walk just like the "://" form.
    fake.route("GET", "/google", DriveFake::Response::redirect("com.example.app:/oauth-callback?code=g"));
    EXPECT_EQ(followToAppURL(fake.url("/google")), "com.example.app:/oauth-callback?code=g");
    EXPECT_EQ(followToAppURL(fake.url("/authorize?state=s1")),
              "lumora://oauth-callback/dropbox?code=c1&state=s1");
    EXPECT_EQ(followToAppURL(fake.url("/page")), std::nullopt);
}

} // namespace
