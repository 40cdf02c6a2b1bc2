#pragma once
// Tells the user that a download finished or failed: a local notification, and at the same
// moment the status text for the floating download window. As the notification centre's
// delegate it shows notifications as banners while the app is in front and opens the downloads
// screen when a download notification is tapped. One shared instance, made at launch.

#include "Platform/UserNotifications/UNUserNotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

class CXDataTask;

class LocalNotificationCenter : public UNUserNotificationCenterDelegate {
public:
    // Made on first use; making it clears the badge.
    static std::shared_ptr<LocalNotificationCenter> shared();

    // `title` becomes the notification's text, `body` the in-app status text. Any queue; the
    // work runs on the main queue.
    static void postDownloadNotification(const std::string& title, const std::string& body,
                                         std::shared_ptr<CXDataTask> task);
    // The completion of the launch's authorization request.
    static void authorizationAnswered(bool granted, const std::optional<NSError>& error);

    void willPresentNotification(const UNNotification& notification,
                                 std::function<void(unsigned)> completionHandler) override;
    void didReceiveNotificationResponse(const UNNotificationResponse& response,
                                        std::function<void()> completionHandler) override;

    LocalNotificationCenter();
};
