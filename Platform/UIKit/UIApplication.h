#pragma once
// The application object: connected scenes, the key window, opening URLs and the app's run
// loop (UIApplication::run opens the SDL window host). Main thread only.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIApplicationDelegate;
enum class UIBackgroundFetchResult;
class UIViewController;
class UIWindow;
class UIWindowScene;

enum class UIApplicationState { active, inactive, background };

// What the device reports. A desktop has no orientation sensor: the device orientation follows
// the first scene's aspect (landscape-left device = landscape-right interface).
class UIDevice {
public:
    static UIDevice& current();
    // The first scene's idiom; before a scene connects, `idiomWithoutScene` (the desktop app
    // sets it to pad before launching, so that launch code sees the device it runs on).
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    UIUserInterfaceIdiom idiomWithoutScene = UIUserInterfaceIdiom::phone;
    UIDeviceOrientation orientation() const;
    // This installation's identifier: a random UUID made on first use and kept in the
    // container ("Library/Preferences/identifierForVendor"), so it changes only with a new
    // container. None when it can be neither read nor stored, or while tests switch it off.
    std::optional<UUID> identifierForVendor() const;
    bool reportsNoIdentifierForVendor = false;
    // The phone system's major version that code written for it tests against. The desktop
    // offers what the most recent system offers, so it counts as that system (18); tests set
    // an older one to take the older paths.
    static constexpr int currentSystemMajor = 18;
    int systemMajorVersion = currentSystemMajor;
    bool isSystemVersionAtLeast(int major) const { return systemMajorVersion >= major; }

    // The battery, read from the kernel's power-supply folder (the first supply of type
    // "Battery") while monitoring is on; a machine without one reports unknown. Off, the level
    // is -1 and the state unknown. While on, the folder is read again every
    // `batteryPollSeconds` on the main queue, and the level and state notifications are posted
    // there for what changed. Main thread only.
    enum class BatteryState { unknown = 0, unplugged = 1, charging = 2, full = 3 };
    static constexpr const char* batteryLevelDidChangeNotification = "UIDeviceBatteryLevelDidChangeNotification";
    static constexpr const char* batteryStateDidChangeNotification = "UIDeviceBatteryStateDidChangeNotification";
    bool isBatteryMonitoringEnabled() const { return batteryMonitoring_; }
    void setBatteryMonitoringEnabled(bool enabled);
    // 0 to 1; -1 with no reading.
    float batteryLevel() const;
    BatteryState batteryState() const;
    // Where the supplies are (tests point it at a folder of their own).
    std::string powerSupplyPath = "/sys/class/power_supply";
    double batteryPollSeconds = 30;
    // Reads the folder (and the power profile) now.
    void refreshBattery();
    // The first supply of type "Battery" in a power-supply folder; any thread.
    struct BatteryReading {
        float level = -1;
        BatteryState state = BatteryState::unknown;
    };
    static BatteryReading readBattery(const std::string& folder);

private:
    bool batteryMonitoring_ = false;
    float batteryLevel_ = -1;
    BatteryState batteryState_ = BatteryState::unknown;
    uint64_t batteryPollGeneration_ = 0;
    void scheduleBatteryPoll();
};

class UIApplication {
public:
    static UIApplication& shared();
    // Sending the app to the background: a desktop window has no home screen to go back to, so
    // nothing happens and the state stays as it is.
    void suspend() {}

    const std::vector<std::shared_ptr<UIWindowScene>>& connectedScenes() const { return scenes_; }
    void connect(const std::shared_ptr<UIWindowScene>& scene);
    void disconnect(const UIWindowScene* scene);

    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<UIWindow>& window) { keyWindow_ = window; }
    // Windows keep living while the app holds them (a window made key and visible).
    void retainWindow(const std::shared_ptr<UIWindow>& window);
    void releaseWindow(const UIWindow* window);

    // Opens a URL with the desktop's handler (xdg-open), unless a handler is installed (tests).
    // The completion hears whether it was handed over.
    void open(const URL& url, std::function<void(bool)> completion = {});
    std::function<bool(const URL&)> openURLHandler;
    // Hears an address that open() without a completion could hand to nothing, so that the app
    // can say so rather than leave a button that does nothing (the app installs it at launch).
    std::function<void(const URL&)> unopenedURLHandler;
    // Whether open() can hand the URL to something: web addresses (http, https) go to the
    // desktop's opener when it is installed; every other scheme (file included: a page must not
    // launch local files) is refused. Tests install canOpenURLHandler instead.
    bool canOpenURL(const URL& url) const;
    std::function<bool(const URL&)> canOpenURLHandler;

    // Brings the app's window to the front (the desktop's media controls ask for it); set by
    // run() while the window is open, otherwise empty.
    std::function<void()> bringWindowToFront;

    // The height of the on-screen keyboard that text inputs raise, in points. A desktop types
    // on its hardware keyboard, so it is 0 there and no keyboard notifications are posted;
    // tests set it to drive keyboard-avoiding layouts.
    double softwareKeyboardHeight = 0;

    // Orientations the app allows for `window` (from its top controller).
    unsigned supportedInterfaceOrientations(const UIWindow* window) const;

    // Opens the desktop window with the controller `rootBuilder` makes as root of the main
    // window and runs until the window closes. Without a display (and SDL_VIDEODRIVER unset)
    // it falls back to the offscreen driver and says so. Returns the process exit code.
    // The window opens at `size` the first time, then at the size the user last gave it
    // (kept in the standard user defaults under windowSizeDefaultsKey).
    static int run(const std::function<std::shared_ptr<UIViewController>()>& rootBuilder, const std::string& title = "Lumora",
                   CGSize size = {1280, 800});
    static constexpr const char* windowSizeDefaultsKey = "desktopWindowSize";

    // The delegate UIApplicationMain made; kept for the life of the process.
    std::shared_ptr<UIApplicationDelegate> delegate;
    UIApplicationState applicationState = UIApplicationState::active;
    // The count the desktop notification daemon shows where it supports one.
    long applicationIconBadgeNumber = 0;
    // True keeps the screen saver off while the host window is open.
    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    // Reaches the push service the app installed with setRemoteNotificationRegistrar; the
    // delegate hears didRegister/didFailToRegisterForRemoteNotifications on the main queue.
    // Without one it fails, as a desktop has no push service of its own.
    void registerForRemoteNotifications();
    // The push service's registration: called with a completion that takes the device token or
    // the error, on any queue. Installed by the app, which links the cloud store (this layer
    // does not).
    using RemoteNotificationRegistrar =
        std::function<void(std::function<void(std::optional<std::string> deviceToken, std::optional<NSError> error)>)>;
    static void setRemoteNotificationRegistrar(RemoteNotificationRegistrar registrar);
    // What the services behind the app hand to it, passed to the delegate on the main queue: a
    // silent push (from the registrar's push service), and the events a background URL session
    // kept for the app.
    void deliverRemoteNotification(nlohmann::json userInfo,
                                   std::function<void(UIBackgroundFetchResult)> completionHandler);
    void deliverBackgroundURLSessionEvents(std::string identifier, std::function<void()> completionHandler);

    // Drops every scene, window and first responder (tests start each case clean).
    void resetForTesting();

private:
    std::vector<std::shared_ptr<UIWindowScene>> scenes_;
    std::vector<std::shared_ptr<UIWindow>> windows_;
    std::weak_ptr<UIWindow> keyWindow_;
    bool idleTimerDisabled_ = false;
};

// Notification names and user-info keys of the keyboard, as the platform spells them.
inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
