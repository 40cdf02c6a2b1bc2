/*
 * Keeps the delegate's app-wide state and passes application events on to a scene delegate that is
 * created at the first activation with a connected scene. Until then the other state changes are
 * dropped, and the lock question goes to SceneDelegate::lockRequired. Actions deferred by the lock
 * wait in a list that is run in order after unlocking.
 */
#include "Corvane_iOS/App/Launch/AppDelegate.h"

#include "Corvane_iOS/App/Launch/SceneDelegate.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

AppDelegate::AppDelegate()
    : downloadFloatingWindow(std::make_shared<UIWindow>(CGRect{})),
      downloadFloatingVC(CXDownloadFloatingVC::make()) {
    downloadFloatingWindow->setHidden(true);
    urlRouter.isLocked = [this] { return sceneDelegate ? sceneDelegate->isLocked() : SceneDelegate::lockRequired(); };
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(UIApplication::shared().delegate);
}

void AppDelegate::setInPlayerVC(bool value) {
    inPlayerVC = value;
    if (downloadFloatingWindow) downloadFloatingWindow->setHidden(true);
}

void AppDelegate::addPendingOperationAfterUnlock(std::function<void()> operation) {
    // Empty functions are refused here, because calling one later would throw
    // std::bad_function_call and skip the operations behind it.
    if (operation) pendingOperationsAfterUnlock.push_back(std::move(operation));
}

void AppDelegate::runPendingOperationsAfterUnlock() {
    // Taken first: an operation may defer another, which then waits for the next unlock.
    auto operations = std::move(pendingOperationsAfterUnlock);
    // A moved-from vector is valid but not guaranteed empty, so it is cleared before an operation
    // can add to it.
    pendingOperationsAfterUnlock.clear();
    for (auto& operation : operations) operation();
}

void AppDelegate::applicationDidBecomeActive(UIApplication& application) {
    if (!sceneDelegate && !application.connectedScenes().empty()) {
        sceneDelegate = std::make_shared<SceneDelegate>();
        sceneDelegate->window = application.keyWindow();
        sceneDelegate->willConnectTo(application.connectedScenes().front());
    }
    // Also reached in the activation that has just created the scene delegate, so connecting is
    // followed at once by becoming active.
    if (sceneDelegate) sceneDelegate->sceneDidBecomeActive();
}

void AppDelegate::applicationWillResignActive(UIApplication&) {
    if (sceneDelegate) sceneDelegate->sceneWillResignActive();
}

void AppDelegate::applicationDidEnterBackground(UIApplication&) {
    if (sceneDelegate) sceneDelegate->sceneDidEnterBackground();
}

void AppDelegate::applicationWillEnterForeground(UIApplication&) {
    if (sceneDelegate) sceneDelegate->sceneWillEnterForeground();
}

bool AppDelegate::openURL(UIApplication&, const URL& url) {
    urlRouter.route({url});
    return true;
}
