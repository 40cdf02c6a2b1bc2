/*
 * Gives an external screen a window and tells the current player when that screen comes and goes.
 * Connecting builds the window and stores it in the shared AppRenderCoordinator, which is how
 * later steps reach it. Activation and disconnection each queue a block on the main queue, which
 * finds the player through a weak reference, and then post a notification.
 */
#include "Corvane_iOS/VideoPlayer/NonInteractiveWindowSceneDelegate.h"

#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/VideoPlayer/ExternalDisplayController.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <mutex>

void NonInteractiveWindowSceneDelegate::registerInManifest() {
    static std::once_flag once;
    // call_once makes repeated calls harmless: the manifest gets a single entry for this role.
    std::call_once(once, [] {
        UISceneManifest::registerDelegate(UISceneSessionRole::windowExternalDisplayNonInteractive,
                                          "Default Configuration",
                                          [] { return std::make_shared<NonInteractiveWindowSceneDelegate>(); });
    });
}

void NonInteractiveWindowSceneDelegate::sceneWillConnect(const std::shared_ptr<UIWindowScene>& scene) {
    if (!scene) return;
    auto window = UIWindow::make(scene);
    window->setRootViewController(std::make_shared<ExternalDisplayController>());
    AppRenderCoordinator::shared().externalWindow = window;
}

void NonInteractiveWindowSceneDelegate::sceneDidBecomeActive(const std::shared_ptr<UIWindowScene>&) {
    // On the main thread, the queued block runs after this callback returns, hence after the
    // notification below.
    DispatchQueue::main()->async([] {
        if (auto player = AppRenderCoordinator::shared().relatedPlayerVC.lock()) player->handleExternalScreenDidConnect();
    });
    NotificationCenter::defaultCenter()->post(kNotificationExternalScreenDidConnect);
}

void NonInteractiveWindowSceneDelegate::sceneDidDisconnect(const std::shared_ptr<UIWindowScene>&) {
    DispatchQueue::main()->async([] {
        auto& coordinator = AppRenderCoordinator::shared();
        // Without a player screen the window stays; the next screen finds it at its first layout.
        if (auto player = coordinator.relatedPlayerVC.lock()) {
            // The player goes first, so its handler still sees the coordinator's window and flag
            // as they were.
            player->handleExternalScreenDidDisconnect();
            coordinator.externalWindow.reset();
            coordinator.isPlayingOnExternalScreen = false;
        }
    });
    NotificationCenter::defaultCenter()->post(kNotificationExternalScreenDidDisconnect);
}
