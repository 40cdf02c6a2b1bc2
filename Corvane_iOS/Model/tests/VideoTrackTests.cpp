// The player's video track summary: the texts shown for present and missing facts.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/VideoTrack.h"

#include <gtest/gtest.h>

namespace {

// Looked up through the same string table as the code under test, so the checks don't depend on
// its wording.
const std::string unknown = localized("Video.Info.Unknown");

TEST(VideoTrack, ResolutionNeedsBothSides) {
    // A width of 0 counts as missing for the text, yet track.width still holds the 0 it was given.
    struct Case {
        std::optional<int64_t> width, height;
        std::string expected;
    } cases[] = {
        {3840, 2160, "3840 x 2160"},
        {1920, std::nullopt, unknown},
        {0, 1080, unknown},
        {std::nullopt, std::nullopt, unknown},
    };
    for (const auto& c : cases) {
        VideoTrack track(1, "t", "h264", 24, 0, 1, "f.mkv", c.width, c.height);
        EXPECT_EQ(track.resolution, c.expected);
        EXPECT_EQ(track.width, c.width);
        EXPECT_EQ(track.height, c.height);
    }
}

TEST(VideoTrack, DurationTexts) {
    // Seconds are cut, so 59.9 shows as "00:59". Hours appear from 3600 on: 3723 is 1 hour, 2
    // minutes and 3 seconds. A length of 0 is known and shows as "00:00".
    struct Case {
        std::optional<double> seconds;
        std::string expected;
    } cases[] = {{0, "00:00"}, {59.9, "00:59"}, {125, "02:05"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {std::nullopt, unknown}};
    for (const auto& c : cases)
        EXPECT_EQ(VideoTrack(1, "t", "h264", 24, 0, c.seconds, "f.mkv", 1, 1).duration, c.expected);
}

TEST(VideoTrack, TitleAndCodecFallBackOnlyWhenAbsent) {
    VideoTrack absent(7, std::nullopt, std::nullopt, 23.976f, 4000000, 1, "movie.mkv", 1, 1);
    EXPECT_EQ(absent.title, "movie.mkv");
    EXPECT_EQ(absent.codec, unknown);
    EXPECT_EQ(absent.id, 7);
    EXPECT_FLOAT_EQ(absent.fps, 23.976f);
    EXPECT_EQ(absent.bitRate, 4000000);
    // An empty text is present, so neither fallback applies; only nullopt brings in the file name
    // or the unknown text.
    VideoTrack empty(7, std::string(), std::string(), 24, 0, 1, "movie.mkv", 1, 1);
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.codec, "");
    EXPECT_EQ(VideoTrack(7, std::nullopt, "hevc", 24, 0, 1, "", 1, 1).title, "");
}

} // namespace
