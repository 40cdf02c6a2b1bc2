#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UserNotifications/UNUserNotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class RecordingDelegate : public UNUserNotificationCenterDelegate {
public:
    unsigned options = UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionBanner;
    std::vector<std::string> presented;
    std::vector<UNNotificationResponse> responses;
    void willPresentNotification(const UNNotification& n, std::function<void(unsigned)> completion) override {
        presented.push_back(n.request.identifier);
        completion(options);
    }
    void didReceiveNotificationResponse(const UNNotificationResponse& r, std::function<void()> completion) override {
        responses.push_back(r);
        completion();
    }
};

UNNotificationRequest request(const std::string& id, double after, long badge = 1) {
    UNNotificationContent content;
    content.body = "body of " + id;
    content.badge = badge;
    return {id, content, UNTimeIntervalNotificationTrigger{after, false}};
}

class NotificationCenterTests : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus: delivery is recorded only, whatever the machine running the tests has.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
        UIApplication::shared().resetForTesting();
        center.resetForTesting();
        center.setDelegate(delegate);
    }
    void TearDown() override {
        center.resetForTesting();
        UIApplication::shared().resetForTesting();
    }
    UNUserNotificationCenter& center = UNUserNotificationCenter::current();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    ScopedManualClock clock;
};

TEST_F(NotificationCenterTests, FiresAfterItsIntervalAndAsksTheDelegateWhileActive) {
    std::optional<NSError> addError{NSError("unset", 1)};
    center.add(request("a", 0.5, 3), [&](std::optional<NSError> e) { addError = e; });
    MainLoop::drain();
    EXPECT_FALSE(addError.has_value());
    clock.advance(0.4);
    MainLoop::drain();
    EXPECT_TRUE(center.deliveredNotifications().empty());
    EXPECT_EQ(center.pendingNotificationRequests().size(), 1u);
    clock.advance(0.1);
    MainLoop::drain();
    ASSERT_EQ(center.deliveredNotifications().size(), 1u);
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"a"});
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 3);
    EXPECT_FALSE(center.lastShownOnDesktop());
}

TEST_F(NotificationCenterTests, BadgeIsLeftAloneWhenTheDelegateDoesNotShowIt) {
    delegate->options = UNNotificationPresentationOptionBanner;
    center.add(request("a", 0, 7));
    MainLoop::drain();
    EXPECT_EQ(center.deliveredNotifications().size(), 1u);
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
}

TEST_F(NotificationCenterTests, InTheBackgroundItShowsWithoutAskingTheDelegate) {
    UIApplication::shared().applicationState = UIApplicationState::background;
    center.add(request("a", 0, 2));
    MainLoop::drain();
    EXPECT_TRUE(delegate->presented.empty());
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 2);
}

TEST_F(NotificationCenterTests, SameIdentifierReplacesThePendingRequest) {
    center.add(request("same", 0.5, 1));
    auto second = request("same", 0.5, 2);
    second.content.body = "second";
    center.add(second);
    clock.advance(1);
    MainLoop::drain();
    auto delivered = center.deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].request.content.body, "second");
    EXPECT_EQ(delegate->presented.size(), 1u);
}

TEST_F(NotificationCenterTests, ShortRepeatingTriggerIsRefused) {
    auto r = request("r", 5);
    r.trigger->repeats = true;
    std::optional<NSError> error;
    center.add(r, [&](std::optional<NSError> e) { error = e; });
    MainLoop::drain();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(center.pendingNotificationRequests().empty());
}

TEST_F(NotificationCenterTests, RespondReachesTheDelegateOnlyForDeliveredNotifications) {
    EXPECT_FALSE(center.respond("a"));
    center.add(request("a", 0));
    MainLoop::drain();
    EXPECT_TRUE(center.respond("a"));
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0].notification.request.content.body, "body of a");
    EXPECT_EQ(delegate->responses[0].actionIdentifier, UNNotificationDefaultActionIdentifier);
}

TEST_F(NotificationCenterTests, AuthorizationAndBadgeCountCompleteOnTheMainQueue) {
    bool granted = false;
    center.requestAuthorization(UNAuthorizationOptionBadge | UNAuthorizationOptionAlert,
                                [&](bool g, std::optional<NSError> e) { granted = g && !e; });
    UIApplication::shared().applicationIconBadgeNumber = 4;
    bool badgeDone = false;
    center.setBadgeCount(0, [&](std::optional<NSError> e) { badgeDone = !e; });
    EXPECT_FALSE(granted);
    MainLoop::drain();
    EXPECT_TRUE(granted);
    EXPECT_TRUE(badgeDone);
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
}

} // namespace
