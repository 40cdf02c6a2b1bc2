/*
 * Follows the main scene through connecting, activating and leaving, and puts the passcode screen
 * up in one of two forms. At connection it is the root of a window of its own, which later
 * receives the main interface; on the way to the background it is laid over the existing root as a
 * child controller. Both forms run the deferred URL actions once the passcode is accepted. The
 * background and foreground handlers also share two flags on the render coordinator, which carry
 * an interrupted external-screen playback across the trip.
 */
#include "Corvane_iOS/App/Launch/SceneDelegate.h"

#include "Corvane_iOS/Settings/AppLockState.h"

#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/DamagedLibraryNotice.h"
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace {

UIUserInterfaceStyle chosenStyle() {
    switch (CXDefaults::integer("appearanceType", 0)) {
    case 1: return UIUserInterfaceStyle::light;
    case 2: return UIUserInterfaceStyle::dark;
    // 0, the fallback when nothing is stored, and every unknown value leave the style to the
    // system.
    default: return UIUserInterfaceStyle::unspecified;
    }
}

std::shared_ptr<PasswordProtectionVC> makeLock(std::function<void(bool)> verifyResult) {
    auto lock = PasswordProtectionVC::fromInterfaceFile();
    lock->isSetup = false;
    lock->isModify = false;
    lock->verifyType = PasswordVerifyType::EnterApp;
    lock->verifyResult = std::move(verifyResult);
    return lock;
}

void runDeferredURLActions() {
    if (auto app = AppDelegate::shared()) app->runPendingOperationsAfterUnlock();
}

} // namespace

bool SceneDelegate::lockRequired() {
    // The setting is read with true as its fallback, so a passcode alone is enough to lock until
    // the user turns this off.
    return isAppPasscodeSet() && CXDefaults::boolForKey("requirePasswordWhenOpenApp", true);
}

void SceneDelegate::willConnectTo(const std::shared_ptr<UIWindowScene>& scene) {
    if (!scene) return;
    if (auto app = AppDelegate::shared()) app->connectedWindowScene = scene;
    auto style = chosenStyle();
    auto windows = scene->windows();
    if (!windows.empty()) windows.back()->setOverrideUserInterfaceStyle(style);
    // Without a lock the storyboard's window stays in place and only the style has been applied.
    if (!lockRequired()) return;

    auto lockWindow = UIWindow::make(scene);
    // The window owns its root controller, which owns the callback; a strong pointer in the
    // callback would close that ring and keep the window alive.
    std::weak_ptr<UIWindow> weakLockWindow = lockWindow;
    auto self = shared_from_this();
    auto lock = makeLock([self, weakLockWindow](bool accepted) {
        auto lockWindow = weakLockWindow.lock();
        // A refused attempt changes nothing, so the passcode screen stays up.
        if (!accepted || !lockWindow) return;
        // Replacing the root is also what ends the locked state, as isLocked looks at the root's
        // class.
        lockWindow->setRootViewController(UIStoryboard::named("Main")->instantiateInitialViewController());
        self->window = lockWindow;
        lockWindow->makeKeyAndVisible();
        // Runs last, so that the deferred actions find the main interface already in the window.
        runDeferredURLActions();
    });
    lockWindow->setRootViewController(lock);
    if (window) {
        // The storyboard's window is given up: it leaves the scene, so it neither draws nor
        // counts as the main window, even while someone still holds it.
        window->setHidden(true);
        window->setWindowScene(nullptr);
        UIApplication::shared().releaseWindow(window.get());
    }
    window = lockWindow;
    lockWindow->makeKeyAndVisible();
    lock->evaluateBiometrics();
    lockWindow->setOverrideUserInterfaceStyle(style);
}

bool SceneDelegate::isLocked() const {
    auto root = window ? window->rootViewController() : nullptr;
    // The cast catches the cold-start form, where the passcode screen is the root; lockOverlay
    // catches the form added over a running interface.
    return std::dynamic_pointer_cast<PasswordProtectionVC>(root) || lockOverlay();
}

std::shared_ptr<PasswordProtectionVC> SceneDelegate::lockOverlay() const {
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return nullptr;
    // Only direct children of the root are searched, which is why the overlay must be added to the
    // root itself.
    for (auto& child : root->children())
        if (auto lock = std::dynamic_pointer_cast<PasswordProtectionVC>(child)) return lock;
    return nullptr;
}

void SceneDelegate::clearBadge() {
    // Called for its effect: the first call creates the notification centre object.
    LocalNotificationCenter::shared();
    UNUserNotificationCenter::current().setBadgeCount(0);
}

void SceneDelegate::sceneDidBecomeActive() {
    clearBadge();
    // The library may have started empty because its database was damaged: say so once.
    DamagedLibraryNotice::showIfNeeded();
}

void SceneDelegate::sceneWillResignActive() {
    LocalDBManager::shared().managedContext()->perform([] { LocalDBManager::shared().coreDataStack().saveContext(); });
}

void SceneDelegate::sceneWillEnterForeground() {
    clearBadge();
    // Asks for biometrics only for the overlay; the cold-start window does so itself when it is
    // set up.
    if (auto lock = lockOverlay()) lock->evaluateBiometrics();
    auto& coordinator = AppRenderCoordinator::shared();
    if (!coordinator.isPlayingOnExternalScreen || !coordinator.pendingRestoreExternalRender) return;
    // Each flag is cleared before it is acted on, so one trip to the background resumes playback
    // at most once. If the player was already paused when the app left, only the first flag was
    // set, and playback stays paused here.
    coordinator.pendingRestoreExternalRender = false;
    if (!coordinator.pendingRestoreExternalRenderPlaying) return;
    coordinator.pendingRestoreExternalRenderPlaying = false;
    if (auto app = AppDelegate::shared())
        if (auto player = app->associatedPlayerManager.lock()) player->resume(true);
}

void SceneDelegate::sceneDidEnterBackground() {
    CXLogger::info("[AppDelegate] application Did Enter Background");
    // Comes before the player is looked up, because the returns below would otherwise skip the
    // lock when nothing is playing.
    showPasswordProtectionIfNeeded();
    auto app = AppDelegate::shared();
    auto player = app ? app->associatedPlayerManager.lock() : nullptr;
    if (!player) return;
    auto& coordinator = AppRenderCoordinator::shared();
    if (coordinator.isPlayingOnExternalScreen) {
        // A dark main screen means the device was locked with the picture still wanted on the
        // external one: it plays on.
        if (UIScreen::main()->brightness() <= 0) return;
        coordinator.pendingRestoreExternalRender = true;
        // Only a running player is paused and marked for resuming; one the user paused must not
        // start by itself on return.
        if (player->mpvManager && !player->mpvManager->getFlag("pause")) {
            player->pause(false);
            coordinator.pendingRestoreExternalRenderPlaying = true;
        }
        return;
    }
    // Picture in picture is not available on this system, so it never keeps playback going.
    if (!CXDefaults::boolForKey("playInBackground", false)) player->pause(false);
    // Read after the pause above: progress is saved when playback has stopped or there is no mpv
    // manager, and not while it goes on in the background.
    if (!player->mpvManager || player->mpvManager->getFlag("pause")) player->savePlayProgress(false, false);
}

void SceneDelegate::showPasswordProtectionIfNeeded() {
    if (!lockRequired()) return;
    // Picture in picture is not available on this system, so it never holds the lock back.
    auto root = window ? window->rootViewController() : nullptr;
    // Going to the background again while still locked must not stack a second passcode screen.
    if (!root || std::dynamic_pointer_cast<PasswordProtectionVC>(root) || lockOverlay()) return;
    // Captured now and used again in the callback, so that passing the lock asks for the
    // orientation the app was left in. Anything but the two landscape values, such as face up,
    // gets the portrait mask.
    auto orientation = CXUtils::currentDeviceOrientation();
    unsigned mask = orientation == UIDeviceOrientation::landscapeLeft    ? UIInterfaceOrientationMask::landscapeLeft
                    : orientation == UIDeviceOrientation::landscapeRight ? UIInterfaceOrientationMask::landscapeRight
                                                                         : UIInterfaceOrientationMask::portrait;
    auto lock = makeLock({});
    // The callback is set after makeLock because it needs the lock itself, and it holds it weakly
    // because the lock stores the callback.
    lock->verifyResult = [weak = std::weak_ptr<PasswordProtectionVC>(lock), orientation, mask](bool accepted) {
        auto lock = weak.lock();
        if (!accepted || !lock) return;
        lock->view()->removeFromSuperview();
        lock->removeFromParent();
        bool landscape = orientation == UIDeviceOrientation::landscapeLeft ||
                         orientation == UIDeviceOrientation::landscapeRight;
        CXUtils::requestOrientation(landscape ? UIDeviceOrientation::landscapeLeft : orientation, mask);
        runDeferredURLActions();
    };
    lock->view()->setFrame(window->bounds());
    lock->view()->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    // The view goes on the window, above everything the root shows, while the controller becomes
    // the root's child so that lockOverlay can find it. The callback has to undo both.
    window->addSubview(lock->view());
    root->addChild(lock);
}
