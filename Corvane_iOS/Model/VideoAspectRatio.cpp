/*
 * Maps the picture shapes to and from their stored numbers and turns a shape into the aspect text.
 */
#include "Corvane_iOS/Model/VideoAspectRatio.h"

#include "Platform/UIKit/UIScreen.h"

std::optional<VideoAspectRatio> VideoAspectRatioFromRawValue(int64_t raw) {
    // 5 is ratio_1_1, the last enumerator. A shape added after it needs this bound raised and an
    // entry in the list below.
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<VideoAspectRatio>(raw);
}

const std::vector<VideoAspectRatio>& allVideoAspectRatios() {
    static const std::vector<VideoAspectRatio> all = {
        VideoAspectRatio::ratio_default, VideoAspectRatio::ratio_stretch, VideoAspectRatio::ratio_filling,
        VideoAspectRatio::ratio_16_9,    VideoAspectRatio::ratio_4_3,     VideoAspectRatio::ratio_1_1};
    return all;
}

std::string ratioText(VideoAspectRatio ratio) {
    switch (ratio) {
    case VideoAspectRatio::ratio_default:
    case VideoAspectRatio::ratio_filling:
        return "-1";
    case VideoAspectRatio::ratio_16_9:
        return "16:9";
    case VideoAspectRatio::ratio_4_3:
        return "4:3";
    case VideoAspectRatio::ratio_1_1:
        return "1:1";
    case VideoAspectRatio::ratio_stretch: {
        auto screens = UIScreen::screens();
        // The second entry in the screen list is taken as the external display.
        auto bounds = (screens.size() >= 2 ? screens[1] : UIScreen::main())->bounds();
        // The cast drops the fraction: 844 / 10 = 84.4 becomes 84.
        return std::to_string(int64_t(bounds.size.width / 10)) + ":" +
               std::to_string(int64_t(bounds.size.height / 10));
    }
    }
    return "-1";
}
