#pragma once
// The signed-in user's account and rights on an Emby-family server. Screens read the policy
// leniently: a missing record, policy or value means no restriction and no administrator.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSONCoding.h"

#include <optional>
#include <string>

struct EmbyMediaServerUserInfoPolicy {
    std::optional<bool> isAdministrator;
    std::optional<bool> enableContentDownloading;

    // Keys of another JSON kind give no value ("false" as text included).
    static EmbyMediaServerUserInfoPolicy fromEmbyJSON(const nlohmann::json& policy);
};

inline auto jsonFields(const EmbyMediaServerUserInfoPolicy*) {
    using R = EmbyMediaServerUserInfoPolicy;
    using JSONCoding::field;
    return std::tuple{field("isAdministrator", &R::isAdministrator),
                      field("enableContentDownloading", &R::enableContentDownloading)};
}
JSON_CODABLE_RECORD(EmbyMediaServerUserInfoPolicy)

struct EmbyMediaServerUserInfo {
    std::optional<std::string> name;
    std::optional<std::string> serverid;
    std::optional<Date> dateCreated;
    std::optional<std::string> id;
    std::optional<bool> hasPassword;
    std::optional<bool> hasConfigurePassword;
    // Carried by the stored form only; no server answer fills it.
    std::optional<bool> hasConfiguredEasyPassword;
    std::optional<Date> lastLoginDate;
    std::optional<Date> lastActivityDate;
    std::optional<EmbyMediaServerUserInfoPolicy> policy;

    // None when the answer has no "Policy" object.
    static std::optional<EmbyMediaServerUserInfo> fromEmbyJSON(const nlohmann::json& answer);
};

inline auto jsonFields(const EmbyMediaServerUserInfo*) {
    using R = EmbyMediaServerUserInfo;
    using JSONCoding::field;
    return std::tuple{field("name", &R::name),
                      field("serverid", &R::serverid),
                      field("dateCreated", &R::dateCreated),
                      field("id", &R::id),
                      field("hasPassword", &R::hasPassword),
                      field("hasConfigurePassword", &R::hasConfigurePassword),
                      field("hasConfiguredEasyPassword", &R::hasConfiguredEasyPassword),
                      field("lastLoginDate", &R::lastLoginDate),
                      field("lastActivityDate", &R::lastActivityDate),
                      field("policy", &R::policy)};
}
JSON_CODABLE_RECORD(EmbyMediaServerUserInfo)
