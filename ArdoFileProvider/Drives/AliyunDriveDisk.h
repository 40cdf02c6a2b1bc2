#pragma once
// One drive of an Aliyun account (its backup or its resource drive), as the drive-info answer
// names it. The provider's top-level folders carry theirs under the "driveDisk" key, and the
// file browser labels them by `type`.

#include <string>
#include <utility>

enum class AliyunDriveType { BackUp, Resource };

struct AliyunDriveDisk {
    AliyunDriveDisk(AliyunDriveType type, std::string id) : type(type), id(std::move(id)) {}

    AliyunDriveType type;
    std::string id;

    bool operator==(const AliyunDriveDisk& other) const { return type == other.type && id == other.id; }
};
