#pragma once
// This device's registration for the store's silent pushes. Registering records the device
// (CKContainer's device id) in the current store and listens there: every change another device
// commits to a zone that has a subscription is handed over as the payload CKNotification reads,
// one per subscription. A device that is not running catches up at its next pull.

#include "Platform/CloudKit/CKError.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace CKPushRegistration {

using Delivery = std::function<void(const nlohmann::json& userInfo)>;
// `completion` gets the device token (the device id) or the error, on a layer queue; pushes
// reach `deliver` on the store's listening thread. A later call replaces the registration.
void registerForRemoteNotifications(Delivery deliver,
                                    std::function<void(std::optional<std::string> deviceToken, std::optional<CKError> error)> completion);
// Stops listening (the app keeps its registration for its life; tests end theirs).
void unregisterForRemoteNotifications();

} // namespace CKPushRegistration
