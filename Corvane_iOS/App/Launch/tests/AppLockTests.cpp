/*
 * Follows the app lock from launch to unlock and through trips to the background. With a passcode
 * set, the scene delegate starts with a lock screen as the window's root; after that, going to the
 * background puts the lock over the running interface as a child of the root controller. A
 * successful verification removes either form and then runs the operations queued on the app
 * delegate. The first tests call the scene delegate directly, the later ones reach it through
 * application state changes and SDL window events. Passcode and preferences outlive a test, so the
 * fixture clears them, and settings have to be written before the scene connects.
 */
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/SceneDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/LocalAuthentication/LAContextFake.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

class AppLockTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The storyboard named "Main" can be instantiated only once the interface files are
        // registered, so this comes first.
        registerAppInterfaceFiles();
        UIApplication::shared().resetForTesting();
        app = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = app;
        scene = UIWindowScene::make({390, 844});
        UIApplication::shared().connect(scene);
        CXPasscodeStore::removePasscode();
        // Storing nullopt removes the value, so the app's own default applies. For
        // requirePasswordWhenOpenApp that default is on: the cold start test locks without setting
        // it.
        for (auto key : {"userPasscode", "requirePasswordWhenOpenApp", "appearanceType"})
            CXDefaults::set(std::nullopt, key);
        // Biometrics offered, so that every lock's prompts can be counted.
        CXDefaults::set(true, "useBiometricsUnlockApp");
    }
    // A test without prompts passes the wait at once, as 0 equals 0. The result is not checked, so
    // after ten seconds the cleanup goes on regardless.
    void TearDown() override {
        // Replies of prompts still on their way reach their screens first.
        MainLoop::runUntil([&] { return biometrics.repliesDelivered() == biometrics.prompts(); }, 10);
        UIApplication::shared().resetForTesting();
        CXPasscodeStore::removePasscode();
        CXDefaults::set(std::nullopt, "useBiometricsUnlockApp");
    }
    // A gtest ASSERT needs a function returning void. The store answers nullopt when the passcode
    // was accepted and an error otherwise.
    static void setPasscode() { ASSERT_EQ(CXPasscodeStore::setPasscode("1234"), std::nullopt); }
    // The platform's part: the storyboard window, then the scene delegate.
    std::shared_ptr<SceneDelegate> connect() {
        auto delegate = std::make_shared<SceneDelegate>();
        delegate->window = UIWindow::make(scene);
        delegate->window->setRootViewController(UIStoryboard::named("Main")->instantiateInitialViewController());
        delegate->window->makeKeyAndVisible();
        // Remembered before the scene delegate runs, because with a lock it replaces its window.
        // Tests compare the two to see whether that happened.
        storyboardWindow = delegate->window;
        delegate->willConnectTo(scene);
        return delegate;
    }
    // Finds the lock laid over the interface, or null. The cold start lock is the root controller
    // itself and not a child, so this does not find it.
    std::shared_ptr<PasswordProtectionVC> overlay(const SceneDelegate& d) {
        for (auto& child : d.window->rootViewController()->children())
            if (auto lock = std::dynamic_pointer_cast<PasswordProtectionVC>(child)) return lock;
        return nullptr;
    }
    // gtest builds a new fixture for each test, so prompt counts start from zero. Declared before
    // the other members, it is destroyed after them.
    LAContextFake biometrics{LABiometryType::faceID, false};
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> storyboardWindow;
};

TEST_F(AppLockTests, WithoutPasscodeTheMainWindowShowsAndNothingLocks) {
    auto d = connect();
    EXPECT_EQ(app->connectedWindowScene.lock(), scene);
    EXPECT_TRUE(std::dynamic_pointer_cast<MainTabVC>(d->window->rootViewController()));
    d->sceneDidEnterBackground();
    EXPECT_FALSE(d->isLocked());
}

TEST_F(AppLockTests, ColdStartLockWindowBecomesTheMainRootAfterUnlockAndRunsEveryDeferredAction) {
    setPasscode();
    // 2 selects the dark style, as the checks below show. It is set before connecting because the
    // windows get their style while the scene connects.
    CXDefaults::set(2, "appearanceType");
    auto d = connect();
    auto lock = std::dynamic_pointer_cast<PasswordProtectionVC>(d->window->rootViewController());
    ASSERT_TRUE(lock);
    EXPECT_NE(d->window, storyboardWindow);
    EXPECT_EQ(lock->verifyType, PasswordVerifyType::EnterApp);
    EXPECT_EQ(biometrics.prompts(), 1);
    EXPECT_EQ(d->window->overrideUserInterfaceStyle(), UIUserInterfaceStyle::dark);
    EXPECT_EQ(storyboardWindow->overrideUserInterfaceStyle(), UIUserInterfaceStyle::dark);

    std::vector<std::string> opened;
    app->addPendingOperationAfterUnlock([&] { opened.push_back("first"); });
    app->addPendingOperationAfterUnlock([&] { opened.push_back("second"); });
    // A failed attempt must leave both the lock and the queue untouched. Only the success that
    // follows swaps the root controller and runs the two operations in the order they were added.
    lock->verifyResult(false);
    EXPECT_TRUE(d->isLocked());
    EXPECT_TRUE(opened.empty());
    lock->verifyResult(true);
    EXPECT_FALSE(d->isLocked());
    EXPECT_TRUE(std::dynamic_pointer_cast<MainTabVC>(d->window->rootViewController()));
    EXPECT_EQ(opened, (std::vector<std::string>{"first", "second"}));
}

// A passcode an earlier version kept in the preferences: the same digits unlock, and the
// preferences no longer hold it afterwards.
TEST_F(AppLockTests, AnEarlierVersionsPasscodeLocksAtLaunchAndTheSameDigitsUnlock) {
    CXDefaults::set(std::optional<std::string>("8024"), "userPasscode");
    auto d = connect();
    auto lock = std::dynamic_pointer_cast<PasswordProtectionVC>(d->window->rootViewController());
    ASSERT_TRUE(lock);
    // 8025 differs from the stored 8024 in the last digit only. The fourth digit starts the check
    // by itself; there is no separate confirmation.
    for (int digit : {8, 0, 2, 5}) lock->enterDigit(digit);
    // The check finishes later, on the main loop. Without this wait the app would count as locked
    // merely because no answer had come yet, and the next digits would arrive during a check.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !lock->isChecking(); }, 30));
    EXPECT_TRUE(d->isLocked());
    for (int digit : {8, 0, 2, 4}) lock->enterDigit(digit);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !d->isLocked(); }, 30));
    EXPECT_TRUE(std::dynamic_pointer_cast<MainTabVC>(d->window->rootViewController()));
    EXPECT_FALSE(CXDefaults::object("userPasscode").has_value());
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
}

TEST_F(AppLockTests, BackgroundPutsOneOverlayThatUnlocksAndLeaves) {
    setPasscode();
    auto d = connect();
    // Passes the launch lock first, so that the root is the main interface and a lock found among
    // its children can only be the overlay.
    std::dynamic_pointer_cast<PasswordProtectionVC>(d->window->rootViewController())->verifyResult(true);
    ASSERT_FALSE(d->isLocked());

    d->sceneDidEnterBackground();
    d->sceneDidEnterBackground(); // twice without unlocking: still one overlay
    auto root = d->window->rootViewController();
    size_t locks = 0;
    // Each comparison adds 0 or 1, so the sum is the number of lock overlays.
    for (auto& child : root->children()) locks += std::dynamic_pointer_cast<PasswordProtectionVC>(child) != nullptr;
    EXPECT_EQ(locks, 1u);
    auto lock = overlay(*d);
    ASSERT_TRUE(lock);
    // The overlay's controller is a child of the root, but its view sits directly in the window.
    // Unlocking therefore has two things to undo, and the view's removal is checked below.
    EXPECT_EQ(lock->view()->superview(), d->window.get());
    EXPECT_TRUE(lock->view()->isFirstResponder()) << "typed digits reach the overlay";
    d->sceneWillEnterForeground();
    // One prompt from the launch lock and one from the return to the foreground. The two trips to
    // the background added none.
    EXPECT_EQ(biometrics.prompts(), 2);  // the launch lock asked first

    bool opened = false;
    app->addPendingOperationAfterUnlock([&] { opened = true; });
    lock->verifyResult(true);
    EXPECT_FALSE(d->isLocked());
    EXPECT_EQ(lock->view()->superview(), nullptr);
    EXPECT_TRUE(opened);
}

TEST_F(AppLockTests, PasscodeWithTheLockSwitchedOffNeverLocks) {
    setPasscode();
    CXDefaults::set(false, "requirePasswordWhenOpenApp");
    auto d = connect();
    // A stored passcode alone does not lock: with the switch off no lock window is made, and the
    // storyboard's window stays in use.
    EXPECT_EQ(d->window, storyboardWindow);
    d->sceneDidEnterBackground();
    EXPECT_FALSE(d->isLocked());
}

} // namespace

namespace {

// The running app: the host's window is key, the app becomes active, goes to the background
// and comes back.
TEST_F(AppLockTests, TheApplicationsStateChangesDriveTheLock) {
    setPasscode();
    auto hostWindow = UIWindow::make(scene);
    hostWindow->setRootViewController(UIStoryboard::named("Main")->instantiateInitialViewController());
    hostWindow->makeKeyAndVisible();
    UIApplication::shared().retainWindow(hostWindow);
    // Set directly, so that the next line is a real change from inactive to active. That
    // transition is what connects the scene delegate here; the test does not call it itself.
    UIApplication::shared().applicationState = UIApplicationState::inactive;
    UIApplicationTransition(UIApplicationState::active);
    ASSERT_TRUE(app->sceneDelegate);
    EXPECT_EQ(app->mainWindow(), app->sceneDelegate->window); // the host's window left the scene
    EXPECT_TRUE(hostWindow->isHidden());
    auto lock = std::dynamic_pointer_cast<PasswordProtectionVC>(app->sceneDelegate->window->rootViewController());
    ASSERT_TRUE(lock);
    lock->verifyResult(true);
    UIApplicationTransition(UIApplicationState::background);
    EXPECT_TRUE(app->sceneDelegate->isLocked());
    UIApplicationTransition(UIApplicationState::active);
    // Becoming active again does not unlock; only a successful verification does.
    EXPECT_TRUE(app->sceneDelegate->isLocked());
}

} // namespace

namespace {

// Only queues the event, which takes effect in the host's next runOnce. SDL_PushEvent returns 1
// when the event was added, 0 when a filter dropped it and a negative number on error, hence the
// exact comparison.
void pushWindowEvent(unsigned windowID, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowID;
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The desktop window as the user has it: minimising it is the trip to the background, and the
// lock is in front when it is restored.
TEST_F(AppLockTests, MinimisingTheDesktopWindowLocksTheAppUntilThePasscodeIsEntered) {
    setPasscode();
    // Removes the fixture's scene, so that the one the SDL host brings is the only scene the app
    // can connect to.
    UIApplication::shared().disconnect(scene.get());
    SDLWindowHost host;
    ASSERT_EQ(host.open("Lumora", {390, 844}), std::nullopt);
    auto hostWindow = UIWindow::make(host.scene());
    hostWindow->setRootViewController(UIStoryboard::named("Main")->instantiateInitialViewController());
    hostWindow->makeKeyAndVisible();
    UIApplication::shared().retainWindow(hostWindow);
    UIApplication::shared().applicationState = UIApplicationState::inactive;
    UIApplicationTransition(UIApplicationState::active);
    ASSERT_TRUE(app->sceneDelegate);
    std::dynamic_pointer_cast<PasswordProtectionVC>(app->sceneDelegate->window->rootViewController())
        ->verifyResult(true);
    ASSERT_FALSE(app->sceneDelegate->isLocked());
    // One turn before the minimise, so that events left from opening the window are not mixed with
    // it.
    host.runOnce(0.01);

    pushWindowEvent(host.windowID(), SDL_WINDOWEVENT_MINIMIZED);
    host.runOnce(0.01);
    EXPECT_EQ(UIApplication::shared().applicationState, UIApplicationState::background);
    ASSERT_TRUE(app->sceneDelegate->isLocked());
    std::shared_ptr<PasswordProtectionVC> lock;
    for (auto& child : app->sceneDelegate->window->rootViewController()->children())
        if (auto l = std::dynamic_pointer_cast<PasswordProtectionVC>(child)) lock = l;
    ASSERT_TRUE(lock);
    // Locking in the background must not prompt, as nobody is looking at the window. The count
    // goes from 1 to 2 only when the window is restored.
    EXPECT_EQ(biometrics.prompts(), 1); // the launch lock only

    bool opened = false;
    app->addPendingOperationAfterUnlock([&] { opened = true; });
    pushWindowEvent(host.windowID(), SDL_WINDOWEVENT_RESTORED);
    host.runOnce(0.01);
    EXPECT_EQ(UIApplication::shared().applicationState, UIApplicationState::active);
    EXPECT_TRUE(app->sceneDelegate->isLocked()); // back in front, still locked
    EXPECT_EQ(biometrics.prompts(), 2);   // biometrics start on the way back
    EXPECT_FALSE(opened);
    lock->verifyResult(true);
    EXPECT_FALSE(app->sceneDelegate->isLocked());
    EXPECT_TRUE(opened);
}

} // namespace
