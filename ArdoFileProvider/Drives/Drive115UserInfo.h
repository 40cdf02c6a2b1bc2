#pragma once
// The 115 account's record of "/open/user/info": who it is, its space and its membership.
// Every key is required when reading; written back with the same keys in field order.

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct Drive115SpaceDetailInfo {
    int64_t size = 0;       // "size"
    std::string sizeFormat; // "size_format", as the drive formats it for display
};

struct Drive115SpaceInfo {
    Drive115SpaceDetailInfo allTotal;  // "all_total"
    Drive115SpaceDetailInfo allRemain; // "all_remain"
    Drive115SpaceDetailInfo allUse;    // "all_use"
};

struct Drive115VIPInfo {
    std::string levelName; // "level_name"
    int64_t expire = 0;    // "expire": end of the membership, seconds since 1970
};

struct Drive115UserInfo {
    int64_t userID = 0;          // "user_id"
    std::string userName;        // "user_name"
    std::string userFaceS;       // "user_face_s"
    std::string userFaceM;       // "user_face_m"
    std::string userFaceL;       // "user_face_l"
    Drive115SpaceInfo spaceInfo; // "rt_space_info"
    Drive115VIPInfo vipInfo;     // "vip_info"

    // A missing key or one of another type is NSCocoaErrorDomain NSCoderReadCorruptError
    // naming the key.
    static Result<Drive115UserInfo> fromJSON(const nlohmann::json& object);
    // Compact JSON text, keys in field order.
    std::string jsonText() const;
};
