#pragma once
// What the application tells its delegate: launch, state changes, opened URLs and termination.
// Every callback runs on the main thread. The defaults do nothing (launch callbacks answer true).

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIResponder.h"

#include <nlohmann/json.hpp>

#include <any>
#include <functional>
#include <map>
#include <string>

class UIApplication;
class UIWindow;
enum class UISceneSessionRole;

enum class UIBackgroundFetchResult { newData, noData, failed };

class UIApplicationDelegate : public UIResponder {
public:
    using LaunchOptions = std::map<std::string, std::any>;

    virtual bool willFinishLaunchingWithOptions(UIApplication&, const LaunchOptions&) { return true; }
    virtual bool didFinishLaunchingWithOptions(UIApplication&, const LaunchOptions&) { return true; }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    // A URL handed to the running app (command line or a second invocation).
    virtual bool openURL(UIApplication&, const URL&) { return false; }
    virtual void didRegisterForRemoteNotifications(UIApplication&, const std::string& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotifications(UIApplication&, const NSError&) {}
    // A silent push; `userInfo` is its JSON payload. completionHandler must be called once; the
    // default answers noData.
    virtual void
    didReceiveRemoteNotification(UIApplication&, const nlohmann::json& userInfo,
                                 std::function<void(UIBackgroundFetchResult)> completionHandler) {
        if (completionHandler) completionHandler(UIBackgroundFetchResult::noData);
    }
    // The background URL session `identifier` has events for the app; completionHandler is
    // called once they are handled. The default calls it at once.
    virtual void handleEventsForBackgroundURLSession(UIApplication&, const std::string& identifier,
                                                     std::function<void()> completionHandler) {
        if (completionHandler) completionHandler();
    }
    // The configuration that serves a new scene session of `role` (the scene manifest names
    // its delegate).
    virtual std::string configurationNameForConnectingSceneSession(UISceneSessionRole) {
        return "Default Configuration";
    }
    // Orientations the app allows for `window`; the default allows all.
    virtual unsigned supportedInterfaceOrientationsForWindow(UIApplication&, const UIWindow*) { return 0x1e; } // every orientation
};

// State notifications the application posts on the default centre, as the platform spells them.
inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
