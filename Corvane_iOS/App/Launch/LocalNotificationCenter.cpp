#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include "Platform/Foundation/UUID.h"

#include <cstdio>

LocalNotificationCenter::LocalNotificationCenter() { UNUserNotificationCenter::current().setBadgeCount(0); }

std::shared_ptr<LocalNotificationCenter> LocalNotificationCenter::shared() {
    static auto center = std::make_shared<LocalNotificationCenter>();
    return center;
}

void LocalNotificationCenter::postDownloadNotification(const std::string& title, const std::string& body,
                                                       std::shared_ptr<CXDataTask> task) {
    DispatchQueue::main()->async([title, body, task] {
        NotificationCenter::defaultCenter()->post("FABShouldRecivedTaskStatusDescriptionNotification",
                                                  std::make_shared<std::string>(body));
        UNNotificationContent content;
        content.badge = UIApplication::shared().applicationIconBadgeNumber + 1;
        content.body = title;
        content.sound = true;
        content.userInfo["type"] = std::dynamic_pointer_cast<CXDownloadTask>(task) ? "download" : "";
        // A time-based identifier collides for two downloads finishing together, and the
        // second notice would replace the first.
        UNNotificationRequest request{UUID().uuidString(), content,
                                      UNTimeIntervalNotificationTrigger{0.5, false}};
        UNUserNotificationCenter::current().add(request, [](std::optional<NSError> error) {
            if (!error) std::printf("create notification success\n");
        });
    });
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
    if (type == userInfo.end() || type->second.find("download") == std::string::npos) return;
    DispatchQueue::main()->async([] {
        auto delegate = AppDelegate::shared();
        auto window = delegate ? delegate->mainWindow() : nullptr;
        auto root = window ? window->rootViewController() : nullptr;
        if (!root) return;
        auto top = topMostViewController(root);
        if (!top || std::dynamic_pointer_cast<DownloadCenterVC>(top)) return;
        auto navigation = top->navigationController();
        if (!navigation) return;
        auto storyboard = UIStoryboard::named("Settings");
        auto downloads = storyboard ? storyboard->instantiateViewController("DownloadCenterVC") : nullptr;
        if (downloads) navigation->pushViewController(downloads, true);
    });
}
