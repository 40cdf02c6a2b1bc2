#include "Corvane_iOS/Model/VideoTrack.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/PlayerCapture.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CloudKit/CKNotification.h"
#include "Platform/CloudKit/CKPushRegistration.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

void AppDelegate::installRemoteNotificationRegistrar() {
    UIApplication::setRemoteNotificationRegistrar([](auto answer) {
        CKPushRegistration::registerForRemoteNotifications(
            [](const nlohmann::json& userInfo) { UIApplication::shared().deliverRemoteNotification(userInfo, nullptr); },
            [answer](std::optional<std::string> token, std::optional<CKError> error) {
                if (token) return answer(token, std::nullopt);
                CKError failure = error.value_or(CKError(CKErrorCode::internalError));
                answer(std::nullopt, NSError{CKErrorDomain, failure.codeValue(),
                                             {{NSLocalizedDescriptionKey, failure.localizedDescription()}}, {}});
            });
    });
}

void AppDelegate::didRegisterForRemoteNotifications(UIApplication&, const std::string&) {
    CXLogger::info("[SyncEngine] Did register for remote notifications");
    // Zones first, then their subscriptions; results and errors are dropped. The engine waits
    // for the cloud, so the task runs off the main queue.
    Task<void>::detached(
        [] {
            auto& engine = SyncEngine::shared();
            if (engine.createZone().ok()) engine.tryCreateRecordZoneSubscription();
        },
        DispatchQoS::utility);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(UIApplication&, const NSError& error) {
    CXLogger::info("[SyncEngine] ERROR: Failed to register for notifications: " + error.localizedDescription());
}

void AppDelegate::didReceiveRemoteNotification(
    UIApplication&, const nlohmann::json& userInfo,
    std::function<void(UIBackgroundFetchResult)> completionHandler) {
    auto answer = [&](UIBackgroundFetchResult result) {
        if (completionHandler) completionHandler(result);
    };
    auto notification = CKNotification::fromRemoteNotificationDictionary(userInfo);
    if (!notification || !notification->subscriptionID) return answer(UIBackgroundFetchResult::noData);
    CXLogger::info("[SyncEngine] iOS get subscription event, subscriptionID is " + *notification->subscriptionID);
    if (notification->notificationType == CKNotification::NotificationType::recordZone && notification->recordZoneID)
        SyncEngine::shared().handleNotification(*notification->recordZoneID);
    answer(UIBackgroundFetchResult::newData);
}

void AppDelegate::handleEventsForBackgroundURLSession(UIApplication&, const std::string&,
                                                      std::function<void()> completionHandler) {
    // One background session: the identifier is not compared.
    auto downloads = CXDataTaskManager::shared();
    downloads->backgroundSession();  // a process launched for the events makes it here
    downloads->setBackgroundCompletionHandler([completionHandler] {
        if (completionHandler) completionHandler();
    });
}

unsigned AppDelegate::supportedInterfaceOrientationsForWindow(UIApplication&, const UIWindow* window) {
    bool phone = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone;
    auto root = window ? window->rootViewController() : nullptr;
    if (root) {
        for (auto& child : root->children())
            if (std::dynamic_pointer_cast<PasswordProtectionVC>(child) && phone)
                return UIInterfaceOrientationMask::portrait;
        auto presented = root->presentedViewController();
        if (std::dynamic_pointer_cast<VideoPlayerVC>(presented) ||
            (presented && std::dynamic_pointer_cast<VideoPlayerVC>(presented->presentedViewController())))
            return UIInterfaceOrientationMask::all;
    }
    if (!phone) return UIInterfaceOrientationMask::all;
    return PlayLauncher::shared().isPlayerShowing() ? UIInterfaceOrientationMask::all : UIInterfaceOrientationMask::portrait;
}

void AppDelegate::updateDownloadFloatingWindow() {
    bool active = false;
    for (auto& task : CXDataTaskManager::shared()->downloadTasks()) {
        auto status = task->status();
        if (status != DownloadTaskStatus::finished && status != DownloadTaskStatus::failed) {
            active = true;
            break;
        }
    }
    // Over the downloads screen the button would only repeat it (a tap there does nothing) and
    // lie over its controls.
    auto main = mainWindow();
    auto root = main ? main->rootViewController() : nullptr;
    const bool overDownloads =
        root && std::dynamic_pointer_cast<DownloadCenterVC>(topMostViewController(root));
    // No player screen, the core one included, has the button over its picture.
    const bool inPlayer = inPlayerVC || PlayLauncher::shared().isPlayerShowing();
    if (active && CXDefaults::boolForKey("showDownloadFloatingWindow", true) && !inPlayer && !overDownloads) {
        showDownloadFloatingWindow();
        // The screen below changes (a list scrolls, a page opens): the button moves off its controls.
        downloadFloatingVC->keepClearOfControls();
        return;
    }
    downloadFloatingWindow->setHidden(true);
}

std::shared_ptr<Timer> AppDelegate::scheduleDownloadFloatingWindowTimer() {
    return Timer::scheduledTimer(1, true, [](const std::shared_ptr<Timer>&) {
        DispatchQueue::main()->async([] {
            if (auto delegate = AppDelegate::shared()) delegate->updateDownloadFloatingWindow();
        });
    });
}

void AppDelegate::showDownloadFloatingWindow() {
    if (!downloadFloatingWindow->isHidden()) return;
    auto scene = connectedWindowScene.lock();
    const CGRect start = downloadFloatingWindowStartFrame(scene ? scene->size() : CGSize{});
    auto window = std::make_shared<UIWindow>(start);
    window->windowLevel = UIWindowLevel::alert + 1;
    if (scene) window->setWindowScene(scene);
    window->setFrame(start); // joining a scene made it cover the scene
    window->layer().masksToBounds = true;
    window->setRootViewController(downloadFloatingVC);
    // The controller's recognizers move to the new window; the window takes the touches first.
    downloadFloatingWindow->removeGestureRecognizer(downloadFloatingVC->panGestureRecognizer.get());
    downloadFloatingWindow->removeGestureRecognizer(downloadFloatingVC->tapGestureRecognizer.get());
    window->addGestureRecognizer(downloadFloatingVC->panGestureRecognizer);
    window->addGestureRecognizer(downloadFloatingVC->tapGestureRecognizer);
    downloadFloatingVC->isCanDragOut = true;
    window->setHidden(false);
    downloadFloatingWindow = window;
    // The corners that face the screen depend on the edge it starts at.
    downloadFloatingVC->applyFloatStatusShape();
}

void AppDelegate::applicationWillTerminate(UIApplication&) {
    CXLogger::info("[AppDelegate] application Will Terminate");
    auto downloads = CXDataTaskManager::shared();
    downloads->prepareForTermination();
    downloads->saveDownloadTaskInfos();
    PlayerCapture::clearCaptureFolder();
    CXBookMark::shared().stopAccessingBookMarks();
    CXUtils::allowScreenSleepIfIdle();

    // The library save runs on the store's queue; the process may end only after it (or after
    // the limit, so that a stuck store cannot keep a quitting app alive).
    const double deadline = Clock::currentTime() + terminationWaitLimit;
    auto saved = std::make_shared<DispatchSemaphore>(0);
    LocalDBManager::shared().managedContext()->perform([saved] {
        LocalDBManager::shared().coreDataStack().saveContext();
        saved->signal();
    });
    if (auto player = associatedPlayerManager.lock()) player->savePlayProgress(false, false);
    // The last writes' pushes (the progress just saved among them) reach the engine before it
    // flushes its merged saves, or they would be lost with the process.
    if (!CloudPushChannel::shared().waitUntilIdle(deadline))
        CXLogger::warning("[AppDelegate] cloud pushes still running at exit");
    SyncEngine::shared().doTerminateSyncing();
    // One limit for both: media-item saves merged in the last seconds reach the cloud, and a
    // stuck store or an unreachable cloud cannot keep a quitting app alive.
    if (!waitUntilClock(*saved, deadline)) CXLogger::warning("[AppDelegate] library save still running at exit");
    if (!SyncEngine::shared().waitForTerminationFlush(deadline))
        CXLogger::warning("[AppDelegate] cloud flush still running at exit");
    CXLogger::flush();
}
