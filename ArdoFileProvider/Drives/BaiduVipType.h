#pragma once
// The membership level of a Baidu account, as the drive's "vip_type" numbers it.

#include <cstdint>
#include <optional>

enum class BaiduVipType { Member = 0, VIP = 1, SVIP = 2 };

inline std::optional<BaiduVipType> baiduVipType(int64_t vipType) {
    switch (vipType) {
    case 0:
        return BaiduVipType::Member;
    case 1:
        return BaiduVipType::VIP;
    case 2:
        return BaiduVipType::SVIP;
    default:
        return std::nullopt;
    }
}
