/*
 * Reads Emby's server and user answers into records. The small readers at the top give the same
 * empty value for a missing key and for one of the wrong JSON kind, so one odd field does not
 * spoil the rest. Each fromEmbyJSON checks that its input is an object before it reads any key.
 */
#include "ArdoFileProvider/MediaServer/EmbyMediaServerUserInfo.h"
#include "ArdoFileProvider/MediaServer/MediaServerSystemInfo.h"
#include "ArdoFileProvider/Web/RFCDate.h"

namespace {

// Answers are read leniently: a key of another JSON kind counts as absent.
std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> flag(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<Date> date(const nlohmann::json& object, const char* key) {
    auto value = text(object, key);
    if (!value) return std::nullopt;
    return dateFromRFCString(*value);
}

} // namespace

std::optional<MediaServerSystemInfo> MediaServerSystemInfo::fromEmbyJSON(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto id = text(answer, "Id");
    // Id is the one key an answer must have. A missing ServerName becomes empty text, and the
    // other fields simply stay empty.
    if (!id) return std::nullopt;
    MediaServerSystemInfo info;
    info.id = *id;
    info.serverName = text(answer, "ServerName").value_or("");
    info.version = text(answer, "Version");
    info.isShuttingDown = flag(answer, "IsShuttingDown");
    info.operatingSystem = text(answer, "OperatingSystem");
    info.localAddress = text(answer, "LocalAddress");
    info.wanAddress = text(answer, "WanAddress");
    return info;
}

// Input that is not an object gives a policy with default fields, not a failure, so callers always
// get a record.
EmbyMediaServerUserInfoPolicy EmbyMediaServerUserInfoPolicy::fromEmbyJSON(const nlohmann::json& policy) {
    EmbyMediaServerUserInfoPolicy out;
    if (!policy.is_object()) return out;
    out.isAdministrator = flag(policy, "IsAdministrator");
    out.enableContentDownloading = flag(policy, "EnableContentDownloading");
    return out;
}

std::optional<EmbyMediaServerUserInfo> EmbyMediaServerUserInfo::fromEmbyJSON(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto policy = answer.find("Policy");
    // Without a Policy object there is no user at all, yet the flags inside it may be missing, as
    // may Name and Id.
    if (policy == answer.end() || !policy->is_object()) return std::nullopt;
    EmbyMediaServerUserInfo user;
    user.name = text(answer, "Name");
    user.serverid = text(answer, "ServerId");
    user.dateCreated = date(answer, "DateCreated");
    user.id = text(answer, "Id");
    user.hasPassword = flag(answer, "HasPassword");
    user.hasConfigurePassword = flag(answer, "HasConfigurePassword");
    user.lastLoginDate = date(answer, "LastLoginDate");
    user.lastActivityDate = date(answer, "LastActivityDate");
    user.policy = EmbyMediaServerUserInfoPolicy::fromEmbyJSON(*policy);
    return user;
}
