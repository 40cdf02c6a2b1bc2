#include "Platform/CoreMedia/FFmpegLog.h"

#include "Platform/Foundation/LogRedaction.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct Route {
    std::mutex mutex;
    FFmpegLog::Sink sink;
};

// Never destroyed: FFmpeg's threads may still log while statics go at exit.
Route& route() {
    static Route* const instance = new Route();
    return *instance;
}

// A line longer than this is handed over in pieces rather than held.
constexpr size_t longestLine = 16 * 1024;

void deliver(int level, std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    const std::string line = redactedForLog(text);
    FFmpegLog::Sink sink;
    {
        std::lock_guard lock(route().mutex);
        sink = route().sink;
    }
    if (sink) {
        sink(level, line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void callback(void* context, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    // FFmpeg writes a line in several calls at times; the class prefix comes with the first.
    thread_local int printPrefix = 1;
    thread_local std::string pending;
    char piece[2048];
    av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (pending.empty()) return;
    if (pending.back() != '\n' && pending.size() < longestLine) return;
    deliver(level, std::move(pending));
    pending.clear();
}

__attribute__((constructor)) void routeFFmpegLogFromTheStart() {
    FFmpegLog::install();
}

} // namespace

namespace FFmpegLog {

void install() {
    av_log_set_callback(callback);
}

void setSink(Sink sink) {
    std::lock_guard lock(route().mutex);
    route().sink = std::move(sink);
}

} // namespace FFmpegLog
