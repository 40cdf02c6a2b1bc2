#include "Corvane_iOS/App/Launch/AppDelegate.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

AppDelegate::AppDelegate()
    : downloadFloatingWindow(std::make_shared<UIWindow>(CGRect{})),
      downloadFloatingVC(std::make_shared<CXDownloadFloatingVC>()) {
    downloadFloatingWindow->setHidden(true);
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(UIApplication::shared().delegate);
}

std::shared_ptr<UIWindow> AppDelegate::mainWindow() const {
    auto scene = connectedWindowScene.lock();
    if (!scene) return nullptr;
    for (auto& window : scene->windows())
        if (window && window->windowLevel == UIWindowLevel::normal) return window;
    return nullptr;
}

void AppDelegate::addPendingOperationAfterUnlock(std::function<void()> operation) {
    if (operation) pendingOperationsAfterUnlock.push_back(std::move(operation));
}

void AppDelegate::runPendingOperationsAfterUnlock() {
    // Taken first: an operation may defer another, which then waits for the next unlock.
    auto operations = std::move(pendingOperationsAfterUnlock);
    pendingOperationsAfterUnlock.clear();
    for (auto& operation : operations) operation();
}

void AppDelegate::applicationDidBecomeActive(UIApplication& application) {
    if (connectedWindowScene.expired() && !application.connectedScenes().empty())
        connectedWindowScene = application.connectedScenes().front();
}
