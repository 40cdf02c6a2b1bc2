#pragma once
// A push of the cloud store as the app reads it. The store's silent payload is
// {"subscriptionID": "...", "notificationType": "recordZone" | "query" | "database",
//  "recordZoneID": {"zoneName": "...", "ownerName": "..."}}; anything else reads as no
// notification of this layer.

#include "Platform/CloudKit/CKRecord.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

class CKNotification {
public:
    enum class NotificationType { query = 1, recordZone = 2, readNotification = 3, database = 4 };

    static std::optional<CKNotification> fromRemoteNotificationDictionary(const nlohmann::json& userInfo);
    // The payload a committed change of `zone` sends for subscription `subscriptionID`.
    static nlohmann::json recordZonePayload(const std::string& subscriptionID, const CKRecordZoneID& zone);

    NotificationType notificationType = NotificationType::recordZone;
    std::optional<std::string> subscriptionID;
    // Set for record-zone notifications only.
    std::optional<CKRecordZoneID> recordZoneID;
};
