#pragma once
// Start-up checks that run each time a player layer is created (on its thread, normally main).
// What must happen before any thread runs (FFmpeg's colourless logs, asked for through the
// environment) is done once while the library loads.

#include <string>
#include <string_view>
#include <vector>

// Compares the FFmpeg this process runs with against the one it was built with and logs a
// mismatch as an error (playback goes on: a mismatch is a packaging fault to report, not a
// reason to stop). True when they match.
bool checkVersions();
// The rule itself: equal version texts and equal libavformat/libavcodec/libavutil versions.
struct FFmpegBuild {
    std::string versionText;
    unsigned avformat = 0;
    unsigned avcodec = 0;
    unsigned avutil = 0;
    bool operator==(const FFmpegBuild&) const = default;
};
FFmpegBuild ffmpegBuiltWith();
FFmpegBuild ffmpegRunningWith();

// The banner lines, each padded with blanks to 30 characters.
std::vector<std::string> creditLines();
// Writes the banner through KZLogger.info.
void logCredits();
