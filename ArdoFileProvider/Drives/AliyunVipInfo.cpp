/*
 * Turns a membership answer into a typed record: the identity text must match a known type or
 * nothing comes back, while every other field is simply left empty when absent or mistyped.
 */
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"

const char* rawValue(AliyunVipType type) {
    switch (type) {
    case AliyunVipType::Member:
        return "member";
    case AliyunVipType::VIP:
        return "vip";
    case AliyunVipType::SVIP:
        return "svip";
    }
    return "member";
}

std::optional<AliyunVipType> aliyunVipType(std::string_view text) {
    // Matching against rawValue() keeps both directions on one set of texts; a new type must be
    // added to this list as well, or its text is not recognised.
    for (auto type : {AliyunVipType::Member, AliyunVipType::VIP, AliyunVipType::SVIP})
        if (text == rawValue(type)) return type;
    return std::nullopt;
}

std::optional<AliyunVipInfo> AliyunVipInfo::fromJSON(const nlohmann::json& json) {
    using namespace AliyunJSON;
    auto identityText = text(json, "identity");
    if (!identityText) return std::nullopt;
    auto identity = aliyunVipType(*identityText);
    if (!identity) return std::nullopt;
    auto date = [&](const char* key) -> std::optional<Date> {
        auto seconds = integer<int64_t>(json, key);
        if (!seconds) return std::nullopt;
        return Date::fromTimeIntervalSince1970(static_cast<double>(*seconds));
    };
    return AliyunVipInfo{*identity, text(json, "level"), date("expire"), boolean(json, "thirdPartyVip"),
                         date("thirdPartyVipExpire")};
}
