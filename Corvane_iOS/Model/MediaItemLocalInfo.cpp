// A file's technical facts (MediaItemLocalInfo, declared with the media item): how they are made
// and their JSON form, which the item's cloud record carries. Apart from the media item, so that
// the record readers need nothing more of it.

#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Corvane_iOS/Model/VideoMetaData.h"

#include <cmath>
#include <iostream>

using ModelCoding::get;
using ModelCoding::put;

// Apart from the name, facts are copied as the row has them, so an unknown width is not turned
// into 0 as it is for a fresh probe.
std::optional<MediaItemLocalInfo> MediaItemLocalInfo::fromEntity(const MediaInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemLocalInfo info;
    info.id = *row.id;
    // An absent stored name becomes "", so a test for a missing name has to look for empty text as
    // well.
    info.name = row.name.value_or("");
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.duration = row.duration;
    info.fileSize = row.fileSize;
    info.resolution = row.resolution;
    info.width = row.width;
    info.height = row.height;
    info.isVertical = row.isVertical;
    info.isHDR = row.isHDR;
    info.isDolbyVision = row.isDolbyVision;
    info.isDolbyVisionP5 = row.isDolbyVisionP5;
    info.hasFFmpegInfo = row.hasFFmpegInfo;
    return info;
}

namespace {
// Truncated toward zero; a size that is not finite or does not fit reads as 0.
int64_t pixelCount(double v) {
    // The bound is 2^63, the first double above the int64_t range. Casting such a value, NaN or an
    // infinity is undefined, so the test must come before the cast. 1919.9 passes and gives 1919.
    if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v <= -9.2233720368547758e18) return 0;
    return static_cast<int64_t>(v);
}
} // namespace

// An unknown duration or size is stored as 0, so readers of the record cannot tell it from a real
// 0.
MediaItemLocalInfo MediaItemLocalInfo::fromVideoMetaData(const VideoMetaData& probe) {
    MediaItemLocalInfo info;
    info.id = UUID();
    info.name = probe.name;
    // One clock reading serves both dates, so they are equal on a new record.
    Date now = Date::now();
    info.createDate = now;
    info.updateDate = now;
    info.duration = probe.duration.value_or(0);
    info.fileSize = probe.fileSize.value_or(0);
    if (probe.videoResolution) {
        auto [w, h] = *probe.videoResolution;
        // The label is made from the probed sizes, before pixelCount truncates them.
        info.resolution = videoResolutionLabel(w, h);
        info.width = pixelCount(w);
        info.height = pixelCount(h);
    } else {
        // Without a probed size the numbers are 0, but resolution stays absent.
        info.width = 0;
        info.height = 0;
    }
    info.isVertical = probe.isVertical;
    info.isHDR = probe.isHDRVideo;
    info.isDolbyVision = probe.isDolbyVision;
    info.isDolbyVisionP5 = probe.isDolbyVisionP5;
    info.hasFFmpegInfo = probe.hasFFmpegInfo;
    return info;
}

// The try covers both the conversion and dump(), which throws when a string, such as the file
// name, is not valid UTF-8.
std::optional<std::string> MediaItemLocalInfo::jsonString() const {
    try {
        nlohmann::json j = *this;
        return j.dump();
    } catch (const std::exception& e) {
        std::cout << "Error encoding MediaItemLocalInfo to JSON: " << e.what() << std::endl;
        return std::nullopt;
    }
}

// nlohmann::json sorts object keys by default, so the order of these calls does not show in the
// text. The key names do: cloud records already written carry them.
void to_json(nlohmann::json& j, const MediaItemLocalInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "name", v.name);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "duration", v.duration);
    put(j, "fileSize", v.fileSize);
    put(j, "resolution", v.resolution);
    put(j, "width", v.width);
    put(j, "height", v.height);
    put(j, "isVertical", v.isVertical);
    put(j, "isHDR", v.isHDR);
    put(j, "isDolbyVision", v.isDolbyVision);
    put(j, "isDolbyVisionP5", v.isDolbyVisionP5);
    put(j, "hasFFmpegInfo", v.hasFFmpegInfo);
}

// Reads the same keys that to_json writes; a new fact needs a line in both and in the two
// builders.
void from_json(const nlohmann::json& j, MediaItemLocalInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "name", v.name);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "duration", v.duration);
    get(j, "fileSize", v.fileSize);
    get(j, "resolution", v.resolution);
    get(j, "width", v.width);
    get(j, "height", v.height);
    get(j, "isVertical", v.isVertical);
    get(j, "isHDR", v.isHDR);
    get(j, "isDolbyVision", v.isDolbyVision);
    get(j, "isDolbyVisionP5", v.isDolbyVisionP5);
    get(j, "hasFFmpegInfo", v.hasFFmpegInfo);
}
