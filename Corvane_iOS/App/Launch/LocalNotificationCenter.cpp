/*
 * Answers the system's notification callbacks and turns a tap on a download notice into a push of
 * the downloads screen. The tap is acknowledged and the badge cleared at once, while the
 * navigation is queued on the main queue and gives up quietly when no window, root or navigation
 * controller is there to take it.
 */
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <cstdio>

LocalNotificationCenter::LocalNotificationCenter() { UNUserNotificationCenter::current().setBadgeCount(0); }

std::shared_ptr<LocalNotificationCenter> LocalNotificationCenter::shared() {
    // The static local runs the constructor once, so the badge is cleared here on first use only;
    // later clearing is up to the callers.
    static auto center = std::make_shared<LocalNotificationCenter>();
    return center;
}

void LocalNotificationCenter::authorizationAnswered(bool, const std::optional<NSError>& error) {
    if (error) std::printf("Authorization request error: %s\n", error->localizedDescription().c_str());
}

void LocalNotificationCenter::willPresentNotification(const UNNotification&,
                                                      std::function<void(unsigned)> completionHandler) {
    completionHandler(UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionSound |
                      UNNotificationPresentationOptionBanner);
}

void LocalNotificationCenter::didReceiveNotificationResponse(const UNNotificationResponse& response,
                                                             std::function<void()> completionHandler) {
    completionHandler();
    UIApplication::shared().applicationIconBadgeNumber = 0;
    auto& userInfo = response.notification.request.content.userInfo;
    auto type = userInfo.find("type");
    // This is a substring match: a type of "download_done" passes as well as "download", while a
    // missing type ends here with only the badge cleared.
    if (type == userInfo.end() || type->second.find("download") == std::string::npos) return;
    DispatchQueue::main()->async([] {
        // Window and top controller are looked up when the block runs, so it acts on the screen
        // shown then.
        auto delegate = AppDelegate::shared();
        auto window = delegate ? delegate->mainWindow() : nullptr;
        auto root = window ? window->rootViewController() : nullptr;
        if (!root) return;
        auto top = topMostViewController(root);
        // With the downloads screen already on top, another tap must not stack a second copy.
        if (!top || std::dynamic_pointer_cast<DownloadCenterVC>(top)) return;
        auto navigation = top->navigationController();
        if (!navigation) return;
        auto storyboard = UIStoryboard::named("Settings");
        auto downloads = storyboard ? storyboard->instantiateViewController("DownloadCenterVC") : nullptr;
        if (downloads) navigation->pushViewController(downloads, true);
    });
}
