#pragma once
// The records of a local notification: what it says, when it fires, and the user's answer.
// Plain values; any thread.

#include <map>
#include <memory>
#include <optional>
#include <string>

struct UNNotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    bool sound = false; // the default notification sound
    std::optional<long> badge;
    std::map<std::string, std::string> userInfo;
};
using UNMutableNotificationContent = UNNotificationContent;

struct UNTimeIntervalNotificationTrigger {
    double timeInterval = 0;
    bool repeats = false;
};

struct UNNotificationRequest {
    std::string identifier;
    UNNotificationContent content;
    std::optional<UNTimeIntervalNotificationTrigger> trigger; // none: deliver now
};

struct UNNotification {
    UNNotificationRequest request;
    double date = 0; // clock time of delivery
};

inline constexpr const char* UNNotificationDefaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";

struct UNNotificationResponse {
    UNNotification notification;
    std::string actionIdentifier = UNNotificationDefaultActionIdentifier;
};

// Presentation options while the app is in front (the platform's bit values).
enum UNNotificationPresentationOptions : unsigned {
    UNNotificationPresentationOptionBadge = 1,
    UNNotificationPresentationOptionSound = 2,
    UNNotificationPresentationOptionAlert = 4,
    UNNotificationPresentationOptionList = 8,
    UNNotificationPresentationOptionBanner = 16,
};

enum UNAuthorizationOptions : unsigned {
    UNAuthorizationOptionBadge = 1,
    UNAuthorizationOptionSound = 2,
    UNAuthorizationOptionAlert = 4,
};
