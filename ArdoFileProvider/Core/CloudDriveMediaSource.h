#pragma once
// One play form of a cloud-drive video: the original file or a transcoded
// stream, with its link, label, size and transcoding state. Equal by id.
// JSON keys are the field names; optional fields are written only when set.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

enum class CloudDriveStatus { finished, running, failed };
enum class CloudDriveMediaSourceDrive { aliyun, baidudrive, drive123, drive115 };

const char* rawValue(CloudDriveStatus status);
std::optional<CloudDriveStatus> cloudDriveStatus(std::string_view rawValue);
const char* rawValue(CloudDriveMediaSourceDrive drive);
std::optional<CloudDriveMediaSourceDrive> cloudDriveMediaSourceDrive(std::string_view rawValue);

struct CloudDriveMediaSource {
    // A transcoding template ("M3U8_AUTO_1080", ...), "Original" or "Upgrade".
    std::string id;
    std::optional<URL> url;
    std::optional<std::string> name;
    std::optional<int> width;
    std::optional<int> height;
    CloudDriveStatus status;
    CloudDriveMediaSourceDrive drive;
    bool isOriginal = false;
    // The drive withholds this form (a message and no link).
    bool isNeedThirdPartyVIP = false;
    bool needDrive115VIP = false;
    std::optional<std::string> description;

    // isOriginal starts false (a builder of the original sets it);
    // isNeedThirdPartyVIP is true exactly without a url and with a description.
    CloudDriveMediaSource(std::string id, std::optional<URL> url, std::optional<std::string> name,
                          std::optional<int> width, std::optional<int> height, CloudDriveStatus status,
                          CloudDriveMediaSourceDrive drive, std::optional<std::string> description,
                          bool needDrive115VIP);

    bool operator==(const CloudDriveMediaSource& other) const { return id == other.id; }

    nlohmann::json toJSON() const;
    // A missing required key, a status or drive outside the tables or a value
    // of the wrong type is an error (NSCocoaErrorDomain, NSCoderReadCorruptError).
    static Result<CloudDriveMediaSource> fromJSON(const nlohmann::json& object);
    Data encoded() const;
    static Result<CloudDriveMediaSource> decode(const Data& data);

    // For the player's version picker: the name or "NA", and the label
    // ("HD 720P", "720P", "HD ", "").
    std::string versionName() const;
    std::string versionLabel() const;
};

// A subtitle track of a transcoded source.
struct CloudDriveSubtitle {
    URL url;
    CloudDriveStatus status;
    std::optional<std::string> language;

    nlohmann::json toJSON() const;
    static Result<CloudDriveSubtitle> fromJSON(const nlohmann::json& object);
};
