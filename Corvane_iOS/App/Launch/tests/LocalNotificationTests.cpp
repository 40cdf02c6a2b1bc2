/*
 * Follows a download notice from its posting through the banner and the icon badge to the user's
 * tap. The fixture makes LocalNotificationCenter the delegate of the notification centre and
 * builds a window whose navigation controller a tap can push onto. Time stands still under a
 * manual clock, so a test posts, drains the main loop to get the request scheduled, calls
 * deliverAll() to let it fire, and then uses respond() as the tap.
 */
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Downloads/DownloadUserNotice.h"
#include "Corvane_iOS/Downloads/DownloadsInterfaceFiles.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class LocalNotificationTests : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // D-Bus clients can also find the session bus through a socket in this folder, so removing
        // the address alone would not be enough to keep them away from it.
        setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
        registerDownloadsInterfaceFiles();
        VideoPlayerVC::registerInterfaceFile();
        UIApplication::shared().resetForTesting();
        UNUserNotificationCenter::current().resetForTesting();
        center = LocalNotificationCenter::shared();
        // Set after the reset above, so that the reset cannot take it away again.
        UNUserNotificationCenter::current().setDelegate(center);
        delegate = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = delegate;
        scene = UIWindowScene::make({390, 844});
        // A tap reaches the window through this link from the application delegate; the last test
        // cuts it to show what happens without a window.
        delegate->connectedWindowScene = scene;
        window = UIWindow::make(scene);
        navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        MainLoop::drain(); // the centre's first use queues a badge reset
    }
    void TearDown() override {
        UNUserNotificationCenter::current().resetForTesting();
        UIApplication::shared().resetForTesting();
    }
    // Moves the clock by the 0.5 seconds of the notification trigger and then runs what has become
    // due. The request must already be scheduled, so drain the main loop after posting and before
    // calling this.
    void deliverAll() {
        clock.advance(0.5);
        MainLoop::drain();
    }

    // Declared first, so it is in place before the other members are created and goes away after
    // them.
    ScopedManualClock clock;
    std::shared_ptr<LocalNotificationCenter> center;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
};

TEST_F(LocalNotificationTests, DownloadNotificationPostsStatusAndShowsABannerThatRaisesTheBadge) {
    // The status text travels as an untyped object. The cast below has to name the exact type that
    // was posted, std::string.
    std::shared_ptr<void> status;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        "FABShouldRecivedTaskStatusDescriptionNotification", nullptr, nullptr,
        [&](const Notification& n) { status = n.object; });
    // Starts at 2 so that the later 3 shows the badge being raised by one and not simply set to 1.
    UIApplication::shared().applicationIconBadgeNumber = 2;
    postDownloadNotification("Finished", "Task complete", std::make_shared<CXDownloadTask>());
    MainLoop::drain();
    // Removed before the next posts, so the status checked below comes from the first one.
    NotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_TRUE(status);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(status), "Task complete");
    EXPECT_TRUE(UNUserNotificationCenter::current().deliveredNotifications().empty()); // 0.5 s trigger
    deliverAll();
    auto delivered = UNUserNotificationCenter::current().deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    auto& content = delivered[0].request.content;
    EXPECT_EQ(content.body, "Finished");
    EXPECT_TRUE(content.title.empty());
    EXPECT_TRUE(content.sound);
    EXPECT_EQ(content.userInfo.at("type"), "download");
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 3);
    // Two notifications posted at once keep both: identifiers are unique, not the posting time.
    postDownloadNotification("A", "a", std::make_shared<CXDownloadTask>());
    postDownloadNotification("B", "b", std::make_shared<CXDownloadTask>());
    MainLoop::drain();
    deliverAll();
    auto all = UNUserNotificationCenter::current().deliveredNotifications();
    // The first notification is still listed, so A and B are the second and third entries.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[1].request.identifier, all[2].request.identifier);
}

TEST_F(LocalNotificationTests, TapOpensTheDownloadsScreenOnceAndClearsTheBadge) {
    postDownloadNotification("Finished", "done", std::make_shared<CXDownloadTask>());
    MainLoop::drain();
    deliverAll();
    // Kept for both taps: the second one answers the same notification while the downloads screen
    // is already open.
    auto id = UNUserNotificationCenter::current().deliveredNotifications().at(0).request.identifier;
    ASSERT_EQ(UIApplication::shared().applicationIconBadgeNumber, 1);

    ASSERT_TRUE(UNUserNotificationCenter::current().respond(id));
    MainLoop::drain();
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
    // The root screen plus the downloads screen that the tap pushed.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DownloadCenterVC>(navigation->viewControllers().back()));

    // Already on top: the stack stays as it is.
    UNUserNotificationCenter::current().respond(id);
    MainLoop::drain();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(LocalNotificationTests, TapOnANonDownloadNotificationOnlyClearsTheBadge) {
    // The kind of task decides the type stored in the notification. A CXDataTask gives an empty
    // type instead of "download", so the tap clears the badge but leaves the navigation stack
    // alone.
    postDownloadNotification("Failed", "failed", std::make_shared<CXDataTask>());
    MainLoop::drain();
    deliverAll();
    auto delivered = UNUserNotificationCenter::current().deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].request.content.userInfo.at("type"), "");
    UNUserNotificationCenter::current().respond(delivered[0].request.identifier);
    MainLoop::drain();
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(LocalNotificationTests, TapWithoutAMainWindowDoesNothing) {
    // Posting and delivery still work without the scene; it is the tap that then finds no window
    // to open the downloads screen in.
    delegate->connectedWindowScene.reset();
    postDownloadNotification("Finished", "done", std::make_shared<CXDownloadTask>());
    MainLoop::drain();
    deliverAll();
    UNUserNotificationCenter::current().respond(
        UNUserNotificationCenter::current().deliveredNotifications().at(0).request.identifier);
    MainLoop::drain();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

} // namespace
