#pragma once
// The media files several benchmarks play or decode, made on first use and cached by name, so
// that every program measures the same file.

#include "tests/support/MediaFixtures.h"

#include <string>

namespace bench {

// 10 s of 1080p30 H.264 at 8 Mbit/s.
inline std::string h264_1080p() {
    FixtureSpec fixture;
    fixture.name = "bench-h264-1080p";
    fixture.width = 1920;
    fixture.height = 1080;
    fixture.fps = 30;
    fixture.duration = 10;
    fixture.videoBitrate = "8M";
    return MediaFixtures::path(fixture);
}

// 4 s of 4K25 HEVC 10-bit at 20 Mbit/s.
inline std::string hevc10_4k() {
    FixtureSpec fixture;
    fixture.name = "bench-hevc10-4k";
    fixture.videoCodec = "hevc";
    fixture.bitDepth = 10;
    fixture.width = 3840;
    fixture.height = 2160;
    fixture.fps = 25;
    fixture.duration = 4;
    fixture.videoBitrate = "20M";
    return MediaFixtures::path(fixture);
}

// 65 s so that 60 s play before the end; 1080p25 at 8 Mbit/s with a keyframe every 2 s and
// AAC, encoded the way a download would be (CABAC, B-frames: x264's veryfast, not the fixtures'
// ultrafast), moov in front so a remote open needs no trip to the end.
inline constexpr double kPlayerMovieSeconds = 65;
inline std::string playerMovie1080p() {
    FixtureSpec fixture;
    fixture.name = "bench-player-1080p";
    fixture.container = "mp4";
    fixture.width = 1920;
    fixture.height = 1080;
    fixture.fps = 25;
    fixture.duration = kPlayerMovieSeconds;
    fixture.keyframeInterval = 50;
    fixture.videoBitrate = "8M";
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-preset", "veryfast", "-movflags", "+faststart"};
    return MediaFixtures::path(fixture);
}

// A 1280x720 clip with sound for the start-up figures, cached as `name`.
inline std::string startClip(const std::string& name, double duration) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.duration = duration;
    fixture.width = 1280;
    fixture.height = 720;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

} // namespace bench
