/*
 * Reads a push payload into a CKNotification and builds the payload of a record-zone push. Both
 * sides use the same keys, so a payload that recordZonePayload() makes for a named zone comes back
 * with its subscription, zone and owner.
 */
#include "Platform/CloudKit/CKNotification.h"

std::optional<CKNotification> CKNotification::fromRemoteNotificationDictionary(const nlohmann::json& userInfo) {
    if (!userInfo.is_object()) return std::nullopt;
    auto type = userInfo.find("notificationType");
    if (type == userInfo.end() || !type->is_string()) return std::nullopt;
    CKNotification out;
    const std::string name = type->get<std::string>();
    // Any other name gives no notification, "readNotification" included, although the enum has a
    // value for it.
    if (name == "recordZone") out.notificationType = NotificationType::recordZone;
    else if (name == "query") out.notificationType = NotificationType::query;
    else if (name == "database") out.notificationType = NotificationType::database;
    else return std::nullopt;
    if (auto id = userInfo.find("subscriptionID"); id != userInfo.end() && id->is_string())
        out.subscriptionID = id->get<std::string>();
    if (out.notificationType == NotificationType::recordZone) {
        auto zone = userInfo.find("recordZoneID");
        if (zone != userInfo.end() && zone->is_object()) {
            auto zoneName = zone->find("zoneName");
            // Without a usable zone name the notification is still returned, with recordZoneID
            // absent, so a reader checks that field even for a record-zone push.
            if (zoneName != zone->end() && zoneName->is_string() && !zoneName->get<std::string>().empty()) {
                CKRecordZoneID id{zoneName->get<std::string>()};
                // Without an owner the zone keeps CKCurrentUserDefaultName.
                if (auto owner = zone->find("ownerName"); owner != zone->end() && owner->is_string())
                    id.ownerName = owner->get<std::string>();
                out.recordZoneID = id;
            }
        }
    }
    return out;
}

nlohmann::json CKNotification::recordZonePayload(const std::string& subscriptionID, const CKRecordZoneID& zone) {
    return {{"subscriptionID", subscriptionID},
            {"notificationType", "recordZone"},
            {"recordZoneID", {{"zoneName", zone.zoneName}, {"ownerName", zone.ownerName}}}};
}
