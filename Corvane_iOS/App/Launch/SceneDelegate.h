#pragma once
// The main scene's delegate: owns the main window, applies the chosen appearance and keeps the
// app lock (the passcode screen) in front at a cold start and after every trip to the
// background. URL actions deferred while locked run once the lock is passed. Main thread only.

#include "Platform/UIKit/UITraitCollection.h"

#include <memory>

class PasswordProtectionVC;
class UIWindow;
class UIWindowScene;

class SceneDelegate : public std::enable_shared_from_this<SceneDelegate> {
public:
    std::shared_ptr<UIWindow> window;

    // `window` already holds the storyboard's main window when this runs.
    void willConnectTo(const std::shared_ptr<UIWindowScene>& scene);
    void sceneDidBecomeActive();
    void sceneWillResignActive();
    void sceneWillEnterForeground();
    void sceneDidEnterBackground();
    virtual void showPasswordProtectionIfNeeded();
    virtual ~SceneDelegate() = default;

    // A passcode is set and the lock is asked for.
    static bool lockRequired();
    // The cold-start lock window or the overlay is up.
    bool isLocked() const;

private:
    void clearBadge();
    std::shared_ptr<PasswordProtectionVC> lockOverlay() const;
};
