/*
 * Tests the notification centre on a manual clock, with the main queue run by hand through
 * MainLoop::drain(). The first fixture hides any session bus, so deliveries are only recorded; the
 * second starts a private bus, on which a recording service can stand in for the notification
 * daemon. Both use the process-wide centre and application objects, so state is reset around each
 * test. A test usually adds a request, advances the clock, drains, and then reads the centre's
 * lists, the delegate's records and the badge number.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UserNotifications/UNUserNotificationCenter.h"
#include "tests/support/SessionBus.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Keeps what the centre tells the delegate and answers at once with the options the test has
// chosen.
class RecordingDelegate : public UNUserNotificationCenterDelegate {
public:
    unsigned options = UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionBanner;
    std::vector<std::string> presented;
    std::vector<UNNotificationResponse> responses;
    void willPresentNotification(const UNNotification& n, std::function<void(unsigned)> completion) override {
        presented.push_back(n.request.identifier);
        // Answering inside the call is allowed; the centre still presents in a later main-queue
        // step, which the same drain is expected to run.
        completion(options);
    }
    void didReceiveNotificationResponse(const UNNotificationResponse& r, std::function<void()> completion) override {
        responses.push_back(r);
        completion();
    }
};

// Builds a one-shot request that fires after the given seconds. It carries a badge by default, so
// a test can see from the icon number whether it was applied.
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
        // With the address unset, sd-bus falls back to a socket under this directory, so it must
        // lead nowhere too. The centre opens a new connection per notification, so the change
        // takes effect at once.
        setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
        UIApplication::shared().resetForTesting();
        center.resetForTesting();
        // Must follow the reset, which drops the delegate.
        center.setDelegate(delegate);
    }
    void TearDown() override {
        // The centre outlives the fixture, so pending work and records must not pass to the next
        // test.
        center.resetForTesting();
        UIApplication::shared().resetForTesting();
    }
    UNUserNotificationCenter& center = UNUserNotificationCenter::current();
    // The centre holds only a weak reference; this member is what keeps the delegate alive.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // Time moves only when a test calls advance().
    ScopedManualClock clock;
};

TEST_F(NotificationCenterTests, FiresAfterItsIntervalAndAsksTheDelegateWhileActive) {
    // Starts out holding an error, so the check after the drain passes only if the completion ran
    // and cleared it.
    std::optional<NSError> addError{NSError("unset", 1)};
    center.add(request("a", 0.5, 3), [&](std::optional<NSError> e) { addError = e; });
    MainLoop::drain();
    EXPECT_FALSE(addError.has_value());
    // At 0.4 s of 0.5 s the request must still be pending; the further 0.1 s below makes it due.
    clock.advance(0.4);
    MainLoop::drain();
    EXPECT_TRUE(center.deliveredNotifications().empty());
    EXPECT_EQ(center.pendingNotificationRequests().size(), 1u);
    clock.advance(0.1);
    MainLoop::drain();
    ASSERT_EQ(center.deliveredNotifications().size(), 1u);
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"a"});
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 3);
    // The delegate allowed a banner, but there is no bus to show it on.
    EXPECT_FALSE(center.lastShownOnDesktop());
}

TEST_F(NotificationCenterTests, BadgeIsLeftAloneWhenTheDelegateDoesNotShowIt) {
    // The request carries badge 7, but without the badge option the number stays at its reset
    // value of 0.
    delegate->options = UNNotificationPresentationOptionBanner;
    center.add(request("a", 0, 7));
    MainLoop::drain();
    EXPECT_EQ(center.deliveredNotifications().size(), 1u);
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
}

TEST_F(NotificationCenterTests, InTheBackgroundItShowsWithoutAskingTheDelegate) {
    // Only the active state consults the delegate; in the background the centre applies the badge
    // itself.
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
    // One second is past both 0.5 s deadlines, so a first request left uncancelled would fire here
    // as well.
    clock.advance(1);
    MainLoop::drain();
    auto delivered = center.deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].request.content.body, "second");
    // This proves the cancellation. The delivered list alone would not, as it keeps one entry per
    // identifier even if both had fired.
    EXPECT_EQ(delegate->presented.size(), 1u);
}

TEST_F(NotificationCenterTests, ShortRepeatingTriggerIsRefused) {
    auto r = request("r", 5);
    // Five seconds is a valid interval for a single shot; repeating is what makes it too short.
    r.trigger->repeats = true;
    std::optional<NSError> error;
    center.add(r, [&](std::optional<NSError> e) { error = e; });
    MainLoop::drain();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(center.pendingNotificationRequests().empty());
}

TEST_F(NotificationCenterTests, RespondReachesTheDelegateOnlyForDeliveredNotifications) {
    // Nothing has been delivered yet, so the identifier is unknown and the delegate is not called.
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
    // Set directly to 4, so the final 0 can only come from the queued setBadgeCount().
    UIApplication::shared().applicationIconBadgeNumber = 4;
    bool badgeDone = false;
    center.setBadgeCount(0, [&](std::optional<NSError> e) { badgeDone = !e; });
    // Still false before the drain: the completion is queued, not run inside the call.
    EXPECT_FALSE(granted);
    MainLoop::drain();
    EXPECT_TRUE(granted);
    EXPECT_TRUE(badgeDone);
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
}

// Delivery to the desktop: a private session bus with a notification daemon that records what
// reaches it.
class DesktopNotifications : public NotificationCenterTests {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started()) << bus.error();
        // The base fixture unsets the bus address, so the private one has to be set after it.
        NotificationCenterTests::SetUp();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    }
    // Hides the free function of the same name. With no trigger the request is due at once, and
    // with no badge it leaves the icon number alone.
    static UNNotificationRequest request(const std::string& id, std::string title, std::string subtitle, std::string body) {
        UNNotificationContent content;
        content.title = std::move(title);
        content.subtitle = std::move(subtitle);
        content.body = std::move(body);
        return {id, content, std::nullopt};
    }
    // Delivers now, with what the delivery schedules on the main queue.
    void deliver(const UNNotificationRequest& r) {
        center.add(r);
        MainLoop::drain();
    }

    PrivateSessionBus bus;
};

TEST_F(DesktopNotifications, ArriveAsTheyAreShown) {
    // Joins the private bus as the daemon and must be there before the first delivery, or the call
    // finds nobody to answer.
    RecordingNotificationService service(bus.address());
    ASSERT_TRUE(service.connected());
    // In the background the delegate's options play no part, so every case goes to the desktop.
    UIApplication::shared().applicationState = UIApplicationState::background;
    struct Case {
        UNNotificationRequest request;
        std::string summary;
        std::string body;
    };
    const Case cases[] = {
        {request("done", "Download finished", "Big Buck Bunny.mkv", "Ready to watch offline."), "Download finished",
         "Big Buck Bunny.mkv\nReady to watch offline."},
        {request("plain", "Sync", "", "Library is up to date."), "Sync", "Library is up to date."},
        // Without a title the app's name stands in, as the desktop shows it anyway.
        {request("untitled", "", "", "Scan complete."), "Lumora", "Scan complete."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.request.identifier);
        // The service's list grows from case to case, so each one is checked against the size
        // before it. lastShownOnDesktop() alone would still be true from the previous case.
        size_t before = service.notifications().size();
        center.removeAllDeliveredNotifications();
        deliver(c.request);
        EXPECT_TRUE(center.lastShownOnDesktop());
        auto shown = service.notifications();
        ASSERT_EQ(shown.size(), before + 1);
        auto& n = shown.back();
        EXPECT_EQ(n.appName, "Lumora");
        EXPECT_EQ(n.summary, c.summary);
        EXPECT_EQ(n.body, c.body);
        // 0 asks for a new notification instead of replacing one already on screen.
        EXPECT_EQ(n.replacesId, 0u);
        EXPECT_EQ(n.expireTimeout, -1); // the daemon's own default
        EXPECT_TRUE(n.actions.empty());
    }
}

// In front, the delegate's options decide: only a banner, alert or list reaches the desktop.
TEST_F(DesktopNotifications, InFrontOnlyWhatTheDelegateShowsArrives) {
    RecordingNotificationService service(bus.address());
    delegate->options = UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionSound;
    deliver(request("quiet", "Quiet", "", "badge only"));
    EXPECT_TRUE(service.notifications().empty());
    // The centre returned before contacting the bus, so this is still the value from the reset.
    EXPECT_FALSE(center.lastShownOnDesktop());

    delegate->options = UNNotificationPresentationOptionBanner;
    deliver(request("banner", "Banner", "", "shown"));
    auto shown = service.notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "Banner");
    EXPECT_TRUE(center.lastShownOnDesktop());
}

// A bus without a notification daemon: the notification is still delivered and recorded.
TEST_F(DesktopNotifications, WithoutADaemonTheyAreOnlyRecorded) {
    // The bus accepts the connection but no service is on it, so the call itself fails, unlike the
    // base fixture where the connection does.
    UIApplication::shared().applicationState = UIApplicationState::background;
    deliver(request("lost", "Nobody listens", "", "body"));
    EXPECT_FALSE(center.lastShownOnDesktop());
    ASSERT_EQ(center.deliveredNotifications().size(), 1u);
    EXPECT_EQ(center.deliveredNotifications()[0].request.identifier, "lost");
}

} // namespace
