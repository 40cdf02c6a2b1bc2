#pragma once
// The application delegate: the one object the platform keeps for the life of the process.
// It runs the launch sequence, holds the app-wide UI state (the open classic player, the
// connected main scene, the deferred URL actions) and finds the window to present from.
// Main thread only. Others reach it through AppDelegate::shared(); the areas below the launch
// reach the part they use as AppSceneState or AppPlayerState.

#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/SharedUI/AppSceneState.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

#include <functional>
#include <memory>
#include <vector>

class UIWindow;

class CXDownloadFloatingVC;
class Timer;

class AppDelegate : public UIApplicationDelegate, public AppSceneState, public AppPlayerState {
public:
    AppDelegate();

    // The application's delegate as an AppDelegate; nullptr before launch or in a process whose
    // delegate is something else.
    static std::shared_ptr<AppDelegate> shared();

    bool inPlayerVC = false;
    // Sets inPlayerVC and hides the download floating window until the next tick decides again.
    void setInPlayerVC(bool value) override;
    std::shared_ptr<UIWindow> downloadFloatingWindow;
    std::shared_ptr<CXDownloadFloatingVC> downloadFloatingVC;

    // URL actions deferred while the app lock is up. Every one is kept (not just the last) and
    // runs, in order, once the lock is passed.
    void addPendingOperationAfterUnlock(std::function<void()> operation);
    bool hasPendingOperationsAfterUnlock() const { return !pendingOperationsAfterUnlock.empty(); }
    void runPendingOperationsAfterUnlock();

    // Launch (AppDelegate+Launch.cpp).
    bool willFinishLaunchingWithOptions(UIApplication& application, const LaunchOptions& options) override;
    bool didFinishLaunchingWithOptions(UIApplication& application, const LaunchOptions& options) override;
    // Writes Documents/.lumStart when missing, so the Documents folder shows in file browsers.
    static void presetLocalFileToDocuments();
    // The desktop host has one scene and no scene sessions: the first time the app is active,
    // its scene connects to the scene delegate with the key window as the storyboard's window.
    // State changes are passed on to it.
    std::shared_ptr<class SceneDelegate> sceneDelegate;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillResignActive(UIApplication& application) override;
    void applicationDidEnterBackground(UIApplication& application) override;
    void applicationWillEnterForeground(UIApplication& application) override;

    // App URLs of the running app. Locked means the lock is up, or will be once the scene
    // connects (a URL can arrive before that).
    AppURLRouter urlRouter;
    bool openURL(UIApplication& application, const URL& url) override;
    void configureTraktClient();

    // Services (AppDelegate+Services.cpp).
    // Points the application's push registration at the cloud store's push service, whose
    // pushes come back through UIApplication::deliverRemoteNotification. Idempotent.
    static void installRemoteNotificationRegistrar();
    // Makes the sync engine's zones, then their subscriptions, off the main queue.
    void didRegisterForRemoteNotifications(UIApplication& application, const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(UIApplication& application, const NSError& error) override;
    // A cloud push: a record-zone change sends the sync engine to fetch that zone. A push that
    // cannot be read, or carries no subscription, is answered noData; every other newData.
    void
    didReceiveRemoteNotification(UIApplication& application, const nlohmann::json& userInfo,
                                 std::function<void(UIBackgroundFetchResult)> completionHandler) override;
    // The downloads' background session is woken and keeps the completion (the latest only)
    // until it has delivered every event.
    void handleEventsForBackgroundURLSession(UIApplication& application, const std::string& identifier,
                                             std::function<void()> completionHandler) override;
    unsigned supportedInterfaceOrientationsForWindow(UIApplication& application, const UIWindow* window) override;
    // Each second: the floating window shows while a download is active, the setting allows it
    // and the classic player is not on screen.
    void updateDownloadFloatingWindow();
    // The launch's repeating 1 s timer that applies that rule for the application's delegate.
    static std::shared_ptr<Timer> scheduleDownloadFloatingWindowTimer();
    virtual void showDownloadFloatingWindow();
    // Saves what must outlive the process, then waits for the queued library save and the sync
    // engine's flush of merged saves to finish (together at most `terminationWaitLimit` seconds
    // on the shared clock), not for a fixed time.
    void applicationWillTerminate(UIApplication& application) override;
    double terminationWaitLimit = 3;

private:
    std::vector<std::function<void()>> pendingOperationsAfterUnlock;
};
