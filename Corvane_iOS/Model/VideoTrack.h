#pragma once
// The display summary of the video track the classic player is playing. Every text field can be
// shown as it is: a missing fact reads as the localized "unknown" text. A plain value; any thread.

#include "Platform/UIKit/CGGeometry.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

struct VideoTrack {
    int64_t id = 0;
    std::string title;      // the file name when the track has no title
    std::string resolution; // "1920 x 1080"
    std::string duration;   // "02:05", "1:02:03"
    std::string codec;
    float fps = 0;
    int64_t bitRate = 0;
    std::optional<int64_t> width;
    std::optional<int64_t> height;

    VideoTrack(int64_t id, const std::optional<std::string>& title, const std::optional<std::string>& codec, float fps,
               int64_t bitRate, std::optional<double> duration, const std::string& fileName,
               std::optional<int64_t> width, std::optional<int64_t> height);
};

// The floating download window's size and height on the screen.
inline constexpr CGRect downloadFloatingWindowFrame{0, 160, 100, 40};
// Where it sits, and returns to after the screen's size changed: against the trailing edge,
// where list rows hold nothing (their icon and name begin at the leading one).
inline CGRect downloadFloatingWindowStartFrame(CGSize screen) {
    const CGRect f = downloadFloatingWindowFrame;
    return {std::max(0.0, screen.width - f.width()), f.minY(), f.width(), f.height()};
}
