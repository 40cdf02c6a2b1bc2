#pragma once
// Local notifications on the desktop. A delivered notification is shown through the
// freedesktop notification service on the session bus when one answers; otherwise (no bus, no
// daemon, headless runs) it is only recorded and written to standard error. Either way it is
// recorded in deliveredNotifications(). Taps reach the delegate through respond(), which the
// host calls; the freedesktop "ActionInvoked" signal is not listened to yet.
// Requests fire on the main queue after their trigger's interval on the shared clock; the
// delegate is called there. The centre itself is thread-safe.

#include "Platform/Foundation/NSError.h"
#include "Platform/UserNotifications/UNNotificationRequest.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DispatchWorkItem;

class UNUserNotificationCenterDelegate {
public:
    virtual ~UNUserNotificationCenterDelegate() = default;
    // How to show `notification` while the app is active; the default shows nothing.
    virtual void willPresentNotification(const UNNotification& notification,
                                         std::function<void(unsigned options)> completionHandler) {
        completionHandler(0);
    }
    virtual void didReceiveNotificationResponse(const UNNotificationResponse& response,
                                                std::function<void()> completionHandler) {
        completionHandler();
    }
};

class UNUserNotificationCenter {
public:
    static UNUserNotificationCenter& current();

    void setDelegate(std::weak_ptr<UNUserNotificationCenterDelegate> delegate);
    std::shared_ptr<UNUserNotificationCenterDelegate> delegate() const;

    // A desktop grants what it can show: granted is true; no error. The completion runs on
    // the main queue.
    void requestAuthorization(unsigned options, std::function<void(bool granted, std::optional<NSError>)> completion);

    // Schedules the request; one with the same identifier replaces a pending or delivered one.
    // A repeating interval trigger below 60 s is refused, as on the platform.
    void add(const UNNotificationRequest& request, std::function<void(std::optional<NSError>)> completion = {});
    void setBadgeCount(long count, std::function<void(std::optional<NSError>)> completion = {});

    std::vector<UNNotification> deliveredNotifications() const;
    std::vector<UNNotificationRequest> pendingNotificationRequests() const;
    void removeAllDeliveredNotifications();

    // The user tapped the delivered notification `identifier`: the delegate hears it. False
    // when no such notification was delivered.
    bool respond(const std::string& identifier, const std::string& actionIdentifier = UNNotificationDefaultActionIdentifier);

    // Whether the last shown notification reached a notification daemon.
    bool lastShownOnDesktop() const;
    // Forgets everything (tests).
    void resetForTesting();

private:
    UNUserNotificationCenter() = default;
    void deliver(const UNNotificationRequest& request);
    void present(const UNNotification& notification, unsigned options);

    mutable std::mutex mutex_;
    std::weak_ptr<UNUserNotificationCenterDelegate> delegate_;
    struct Pending {
        UNNotificationRequest request;
        std::shared_ptr<DispatchWorkItem> work;
    };
    std::vector<Pending> pending_;
    std::vector<UNNotification> delivered_;
    bool lastShownOnDesktop_ = false;
};
