#pragma once
// The facts of a video file that the library records when it takes the file in, and the part of
// them a probe of the file's content yields. Plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct VideoFileObject;
class URL;

struct VideoMetaData {
    std::string path; // a local file's file-system path, else the file's path in its source
    std::string name; // without its extension
    std::optional<double> duration;
    std::optional<int64_t> fileSize;
    std::string ext;                                          // without the dot; empty when there is none
    std::optional<std::pair<double, double>> videoResolution; // width, height in pixels
    bool isVertical = false;
    bool isDolbyVision = false;
    bool isDolbyVisionP5 = false;
    bool isHDRVideo = false;
    bool hasFFmpegInfo = false;

    VideoMetaData() = default;
    // From a scanned file's snapshot: a local file's path from its URL when one is given; no
    // picture facts (the content is not read here).
    VideoMetaData(const VideoFileObject& fileObject, const std::optional<URL>& url);
};

struct FFmpegVideoMetaData {
    std::optional<double> duration;
    std::optional<std::pair<double, double>> videoResolution;
    bool isVertical = false;
    bool isDolbyVision = false;
    bool isDolbyVisionP5 = false;
    bool isHDRVideo = false;
};
