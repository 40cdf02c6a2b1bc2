#pragma once
// The notification centre's delegate: it shows notifications (the downloads' notices,
// Downloads/DownloadUserNotice.h) as banners while the app is in front and opens the downloads
// screen when a download notification is tapped. One shared instance, made at launch.

#include "Platform/UserNotifications/UNUserNotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

class LocalNotificationCenter : public UNUserNotificationCenterDelegate {
public:
    // Made on first use; making it clears the badge.
    static std::shared_ptr<LocalNotificationCenter> shared();

    // The completion of the launch's authorization request.
    static void authorizationAnswered(bool granted, const std::optional<NSError>& error);

    void willPresentNotification(const UNNotification& notification,
                                 std::function<void(unsigned)> completionHandler) override;
    void didReceiveNotificationResponse(const UNNotificationResponse& response,
                                        std::function<void()> completionHandler) override;

    LocalNotificationCenter();
};
