#include "KZPlayerCore/Core/FrameworkSetup.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/CoreMedia/FFmpegLog.h"

#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/ffversion.h>
}

namespace {

std::string versionNumber(unsigned v) {
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

std::string describe(const FFmpegBuild& b) {
    return b.versionText + " (libavformat " + versionNumber(b.avformat) + ", libavcodec " + versionNumber(b.avcodec) +
           ", libavutil " + versionNumber(b.avutil) + ")";
}

std::string padded(std::string text) {
    if (text.size() < 30) text.append(30 - text.size(), ' ');
    return text;
}

// FFmpeg's log writer asks the environment whether to colour its lines. The environment may only
// change while no other thread reads it (decoders and network threads do, through libc and
// FFmpeg): so it is set here, while the library loads, before the program starts any thread.
__attribute__((constructor)) void askForColourlessFFmpegLogs() { setenv("AV_LOG_FORCE_NOCOLOR", "1", 1); }

// FFmpeg's lines join the core's log (redacted on their way: FFmpegLog) instead of going to
// standard error as they are.
__attribute__((constructor)) void takeFFmpegLog() {
    FFmpegLog::setSink([](int level, std::string_view line) {
        const std::string text = "[FFmpeg] " + std::string(line);
        if (level <= AV_LOG_ERROR)
            KZLogger::error(text);
        else if (level <= AV_LOG_WARNING)
            KZLogger::warning(text);
        else if (level <= AV_LOG_INFO)
            KZLogger::info(text);
        else
            KZLogger::debug(text);
    });
}

}  // namespace

FFmpegBuild ffmpegBuiltWith() {
    return {FFMPEG_VERSION, LIBAVFORMAT_VERSION_INT, LIBAVCODEC_VERSION_INT, LIBAVUTIL_VERSION_INT};
}

FFmpegBuild ffmpegRunningWith() {
    return {av_version_info(), avformat_version(), avcodec_version(), avutil_version()};
}

bool checkVersions() {
    const FFmpegBuild built = ffmpegBuiltWith();
    const FFmpegBuild running = ffmpegRunningWith();
    if (built == running) {
        KZLogger::debug("Verified ffmpeg version: " + running.versionText);
        return true;
    }
    KZLogger::error("Unverified FFmpeg version, built with " + describe(built) + ", running with " + describe(running));
    return false;
}

std::vector<std::string> creditLines() {
    return {padded("KZPlayer - Version 0.1"), padded("Plays with FFmpeg and libass"),
            padded("Report problems to Lumora")};
}

void logCredits() {
    for (const auto& line : creditLines()) KZLogger::info(line);
}
