#pragma once
// The picture shapes the classic player offers, with the aspect text the player applies: "-1"
// keeps the video's own shape, "w:h" forces that one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class VideoAspectRatio : int64_t {
    ratio_default = 0,
    ratio_stretch,
    ratio_filling,
    ratio_16_9,
    ratio_4_3,
    ratio_1_1
};

std::optional<VideoAspectRatio> VideoAspectRatioFromRawValue(int64_t raw);
const std::vector<VideoAspectRatio>& allVideoAspectRatios();
// Stretch fills the screen shown on: an attached external display when there is one, else the
// main screen, its points divided by 10 ("39:84" for 390 x 844).
std::string ratioText(VideoAspectRatio ratio);
