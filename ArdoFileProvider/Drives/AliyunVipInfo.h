#pragma once
// The signed-in account's membership with the Aliyun drive. `thirdPartyVip` is the membership
// that lets other apps (this one) download and play at full speed: play and download checks
// count it only when it is present and true.

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

enum class AliyunVipType { Member, VIP, SVIP };

// "member", "vip", "svip".
const char* rawValue(AliyunVipType type);
// Exactly one of those texts (case-sensitive); none for any other.
std::optional<AliyunVipType> aliyunVipType(std::string_view rawValue);

struct AliyunVipInfo {
    AliyunVipType identity;
    std::optional<std::string> level;
    std::optional<Date> expire;
    std::optional<bool> thirdPartyVip;
    std::optional<Date> thirdPartyVipExpire;

    // From the membership answer (keys are the field names; dates in seconds since 1970). None
    // without a known "identity".
    static std::optional<AliyunVipInfo> fromJSON(const nlohmann::json& json);
};
