#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(URLRouting, PlayRequestsAndTheirRejections) {
    struct Case {
        const char* url;
        const char* expected; // the played URL, or the start of the rejection
        std::optional<std::string> sub;
    } cases[] = {
        {"open-lumora://x-callback-url/open?url=https%3A%2F%2Fh.example%2Fa.mkv&sub=s1&sub=s2",
         "https://h.example/a.mkv", "s2"},
        {"open-lumora://x-callback-url/play?url=https%3A%2F%2Fh", "Invalid API endpoint: ", std::nullopt},
        {"open-lumora://other/open?url=x", "Invalid API endpoint: ", std::nullopt},
        {"open-lumora://x-callback-url/open?sub=a", "Bad request: ", std::nullopt},
        {"open-lumora://x-callback-url/open?url=", "Bad request: ", std::nullopt},
    };
    for (auto& c : cases) {
        std::string rejection;
        auto params = AppURLRouter::parseOpenLumoraURL(*URL::string(c.url), &rejection);
        if (params) {
            EXPECT_EQ(params->urlString, c.expected) << c.url;
            EXPECT_EQ(params->subtitleString, c.sub) << c.url;
        } else {
            EXPECT_EQ(rejection.rfind(c.expected, 0), 0u) << c.url << " gave " << rejection;
        }
    }
}

TEST(URLRouting, LoggedURLsCarryNoCredentialsOrQuery) {
    auto text = AppURLRouter::redactedForLog(*URL::string("lumora://me:secret@trakt-oauth/cb?code=abc#frag"));
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("abc"), std::string::npos);
    EXPECT_NE(text.find("trakt-oauth/cb"), std::string::npos);
}

TEST(URLRouting, EveryURLIsRoutedAndPlayRequestsWaitForTheLock) {
    UIApplication::shared().resetForTesting();
    auto app = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = app;
    AppURLRouter router;
    bool locked = true;
    router.isLocked = [&] { return locked; };
    std::vector<std::string> opened;
    router.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
        opened.push_back(url.absoluteString());
    };
    std::vector<std::string> callbacks;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        "kYun139AuthCallback", nullptr, nullptr, [&](const Notification& n) { callbacks.push_back(n.name); });

    router.route({*URL::string("open-lumora://x-callback-url/open?url=https%3A%2F%2Fa"),
                  *URL::string("file:///tmp/b.mkv"), *URL::string("lumora://yun139-callback?code=1")});
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_TRUE(opened.empty()); // locked: nothing plays yet
    EXPECT_EQ(callbacks.size(), 1u); // sign-in callbacks are not held back
    locked = false;
    app->runPendingOperationsAfterUnlock();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a", "file:///tmp/b.mkv"}));
    UIApplication::shared().resetForTesting();
}

} // namespace

#include "Corvane_iOS/App/Foundation/CXDefaults.h"

namespace {

// A URL that arrives before the scene connects is held when a lock will be put up.
TEST(URLRouting, BeforeTheSceneConnectsAPasscodeHoldsPlayRequests) {
    UIApplication::shared().resetForTesting();
    auto app = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = app;
    CXDefaults::set(std::optional<std::string>("1234"), "userPasscode");
    std::vector<std::string> opened;
    app->urlRouter.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
        opened.push_back(url.absoluteString());
    };
    app->openURL(UIApplication::shared(), *URL::string("open-lumora://x-callback-url/open?url=https%3A%2F%2Fa"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(app->hasPendingOperationsAfterUnlock());
    CXDefaults::set(std::nullopt, "userPasscode");
    app->openURL(UIApplication::shared(), *URL::string("file:///tmp/b.mkv"));
    EXPECT_EQ(opened, std::vector<std::string>{"file:///tmp/b.mkv"});
    UIApplication::shared().resetForTesting();
}

} // namespace

#include "Platform/Dispatch/MainLoop.h"

namespace {

TEST(URLRouting, TraktCallbackNeedsTheStateOfTheSignInInFlight) {
    AppURLRouter router;
    std::vector<std::string> codes;
    router.exchangeTraktCode = [&](const std::string& code, std::function<void(bool)> done) {
        codes.push_back(code);
        done(true);
    };
    int signedIn = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver("TraktSignedIn", nullptr, nullptr,
                                                                  [&](const Notification&) { ++signedIn; });
    auto state = TraktSignInState::shared().begin();
    ASSERT_EQ(state.size(), 32u);
    EXPECT_NE(TraktSignInState::shared().begin(), state); // every sign-in has its own
    state = TraktSignInState::shared().begin();

    router.route({*URL::string("lumora://trakt-oauth?code=forged")});                  // no state
    router.route({*URL::string("lumora://trakt-oauth?code=forged&state=0123")});       // wrong state
    router.route({*URL::string("lumora://trakt-oauth?code=good&state=" + state)});     // the sign-in's
    router.route({*URL::string("lumora://trakt-oauth?code=replayed&state=" + state)}); // used up
    MainLoop::drain();
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(codes, std::vector<std::string>{"good"});
    EXPECT_EQ(signedIn, 1);
}

} // namespace
