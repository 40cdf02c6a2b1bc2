/*
 * Finds the app's scene state through the application's delegate and picks the main window from
 * the connected scene.
 */
#include "Corvane_iOS/SharedUI/AppSceneState.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

std::shared_ptr<AppSceneState> AppSceneState::shared() {
    return std::dynamic_pointer_cast<AppSceneState>(UIApplication::shared().delegate);
}

std::shared_ptr<UIWindow> AppSceneState::mainWindow() const {
    // The scene is held weakly, so one that has gone away reads as no window.
    auto scene = connectedWindowScene.lock();
    if (!scene) return nullptr;
    for (auto& window : scene->windows())
        if (window && window->windowLevel == UIWindowLevel::normal) return window;
    return nullptr;
}
