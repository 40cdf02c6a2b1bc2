// The end of a play's input against the media's length: which files hold all the bytes their
// container states (real files by ffmpeg, whole and cut as an interrupted copy cuts them), and
// when an end is early.

#include "Platform/CoreMedia/MediaEnd.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string film(const std::string& container, std::vector<std::string> extra = {}) {
    FixtureSpec fixture;
    fixture.name = "media-bytes";
    fixture.container = container;
    fixture.duration = 4;
    fixture.audio = {AudioTrackSpec(container == "avi" ? "mp3" : "aac")};
    fixture.extraOutputArgs = std::move(extra);
    return MediaFixtures::path(fixture);
}

std::string firstBytes(const std::string& path, double share) {
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    return DamagedMedia::cutCopy(path, static_cast<int64_t>(static_cast<double>(size) * share));
}

TEST(MediaEnd, ABytesCheckTellsWholeFilesFromCutOnesInEveryContainerThatStatesItsSize) {
    struct Case {
        const char* name;
        std::string path;
        MediaBytes expected;
    };
    const std::string mkv = film("mkv");
    const std::string mp4 = film("mp4", {"-movflags", "+faststart"});
    const std::string avi = film("avi");
    const std::string ts = film("ts");
    const Case cases[] = {
        {"Matroska, whole", mkv, MediaBytes::complete},
        {"Matroska, cut at 90 %", firstBytes(mkv, 0.9), MediaBytes::cut},
        {"Matroska, cut inside its header", firstBytes(mkv, 0.002), MediaBytes::cut},
        {"Matroska, header states another length", DamagedMedia::matroskaStatingLength(mkv, 60),
         MediaBytes::complete},
        {"MP4 with its index first, whole", mp4, MediaBytes::complete},
        {"MP4 with its index first, cut at half", firstBytes(mp4, 0.5), MediaBytes::cut},
        {"AVI, whole", avi, MediaBytes::complete},
        {"AVI, cut at half", firstBytes(avi, 0.5), MediaBytes::cut},
        {"MPEG-TS states no size", ts, MediaBytes::unknown},
        {"MPEG-TS cut", firstBytes(ts, 0.5), MediaBytes::unknown},
        {"not media", MediaFixtures::bytesFile(4096), MediaBytes::unknown},
        {"no such file", "/nonexistent/film.mkv", MediaBytes::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mediaBytesOfFile(c.path), c.expected);
    }
}

TEST(MediaEnd, AnEndIsEarlyOnlyWhenBothBoundsArePassedAndTheBytesAreNotAllThere) {
    struct Case {
        double reached, length;
        MediaBytes bytes;
        bool early;
    };
    const Case cases[] = {
        {10, 30, MediaBytes::unknown, true},   // a server gone at 10 s of 30
        {0.66, 30, MediaBytes::cut, true},     // a copy cut in its first second
        {24.9, 30, MediaBytes::cut, true},     // 5.1 s and 17 % short
        {25.1, 30, MediaBytes::cut, false},    // within 5 s
        {30, 30, MediaBytes::unknown, false},  // the end
        {35, 30, MediaBytes::unknown, false},  // past a length stated too short
        {7100, 7200, MediaBytes::cut, false},  // 100 s short of two hours: within 2 %
        {7000, 7200, MediaBytes::cut, true},   // 200 s: past both
        {10, 30, MediaBytes::complete, false}, // every byte there: the header's length is wrong
        {10, 0, MediaBytes::unknown, false},   // a live stream's unknown length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reached) + " of " + std::to_string(c.length));
        auto early = earlyEnd(c.reached, c.length, c.bytes);
        EXPECT_EQ(early.has_value(), c.early);
        if (early) {
            EXPECT_EQ(early->reached, c.reached);
            EXPECT_EQ(early->length, c.length);
        }
    }
}

TEST(MediaEnd, PlayTimesReadAsAPlayerShowsThem) {
    EXPECT_EQ(playTimeText(0.66), "0:00");
    EXPECT_EQ(playTimeText(10.9), "0:10");
    EXPECT_EQ(playTimeText(725), "12:05");
    EXPECT_EQ(playTimeText(3723), "1:02:03");
    EXPECT_EQ(playTimeText(-3), "0:00");
}

} // namespace
