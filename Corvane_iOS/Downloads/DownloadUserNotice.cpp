/*
 * Turns the end of a download into two messages sent from one main-queue block: observers of the
 * manager's status notification get `body` at once, then a local notification carrying `title` is
 * handed to the system. The block captures the strings and the task by value, so the caller may
 * let go of them as soon as the call returns.
 */
#include "Corvane_iOS/Downloads/DownloadUserNotice.h"

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UserNotifications/UNUserNotificationCenter.h"

#include <cstdio>

void postDownloadNotification(const std::string& title, const std::string& body, std::shared_ptr<CXDataTask> task) {
    DispatchQueue::main()->async([title, body, task] {
        NotificationCenter::defaultCenter()->post(CXDataTaskManager::taskStatusDescriptionNotification,
                                                  std::make_shared<std::string>(body));
        UNNotificationContent content;
        content.badge = UIApplication::shared().applicationIconBadgeNumber + 1;
        content.body = title;
        content.sound = true;
        // A null task gives an empty type too, as the cast of a null pointer is null.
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
