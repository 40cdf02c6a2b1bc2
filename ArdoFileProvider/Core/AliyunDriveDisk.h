#pragma once
// One storage area ("drive") of an Aliyun account, kept whole on the root
// folder entry the Aliyun provider makes for it.
// Stand-in until the Aliyun provider lands: it will own this type; the file
// record only stores and returns it.

#include <string>
#include <utility>

enum class AliyunDriveType { BackUp, Resource };

struct AliyunDriveDisk {
    AliyunDriveDisk(AliyunDriveType type, std::string id) : type(type), id(std::move(id)) {}

    AliyunDriveType type;
    std::string id;

    bool operator==(const AliyunDriveDisk& other) const { return type == other.type && id == other.id; }
};
