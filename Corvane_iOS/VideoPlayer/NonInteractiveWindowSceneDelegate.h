#pragma once
// The delegate of external-display scenes: gives the scene a window whose root is the external
// display controller, and hands the video to the player screen on connection and back on
// disconnection. Registered for the external-display role under "Default Configuration".

#include "Platform/UIKit/UISceneSession.h"

class NonInteractiveWindowSceneDelegate : public UISceneDelegate {
public:
    // Adds the delegate to the scene manifest. Idempotent.
    static void registerInManifest();

    void sceneWillConnect(const std::shared_ptr<UIWindowScene>& scene) override;
    void sceneDidBecomeActive(const std::shared_ptr<UIWindowScene>& scene) override;
    void sceneDidDisconnect(const std::shared_ptr<UIWindowScene>& scene) override;
};
