#pragma once
// Readers of the Aliyun drive's JSON answers: the drive list, listing and search pages, play
// information, space and user. Lenient as the drive's answers need (a missing or mistyped value
// counts as absent); none where an answer cannot be read at all, which the provider reports as
// a bad server response.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Drives/AliyunDriveDisk.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileObject.h"
#include "Platform/Foundation/Data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AliyunDriveAnswer {

// In the provider's order: the backup drive, then the resource drive; only when neither is
// named, the default drive as a backup drive. None when the body is no JSON object.
std::optional<std::vector<AliyunDriveDisk>> drives(const std::optional<Data>& body);

struct Page {
    std::vector<std::shared_ptr<AliyunDriveFileObject>> items; // records that make no item are skipped
    std::optional<std::string> nextMarker;                     // none on the last page
};
// A list or search page: a JSON object with an "items" array. Items get `parentPath` under
// their real paths.
std::optional<Page> page(const std::optional<Data>& body, const std::optional<std::string>& parentPath);

struct PlayInfo {
    std::vector<CloudDriveMediaSource> sources; // finished transcodings, in answer order
    std::vector<CloudDriveSubtitle> subtitles;  // finished subtitle tracks with a URL
};
// Empty lists for an answer without play information (nothing transcoded); none for a body
// that is no JSON object or whose play information has the wrong shape.
std::optional<PlayInfo> playInfo(const std::optional<Data>& body);

// The download link's text; none when the body is no JSON object with a text "url".
std::optional<std::string> downloadURL(const std::optional<Data>& body);

struct Space {
    std::optional<int64_t> total;
    std::optional<int64_t> used;
};
// "personal_space_info" holding only integers; none otherwise.
std::optional<Space> space(const std::optional<Data>& body);

} // namespace AliyunDriveAnswer
