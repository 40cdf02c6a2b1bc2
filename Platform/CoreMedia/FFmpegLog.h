#pragma once
// FFmpeg's log, routed through the app's: FFmpeg's default printer writes every line to standard
// error as it is, and its lines quote the addresses it opens (a relay item's secret prefix, a
// login in user info, a token in a query). Every line here goes through redactedForLog first,
// then to the sink: standard error until the player core hands over its log.
//
// Installed when this library loads. libmpv takes FFmpeg's log for its own while its first
// handle lives, and gives it back to FFmpeg's default printer when that handle goes: its owner
// calls install() again then. Any thread.

#include <functional>
#include <string_view>

namespace FFmpegLog {

// FFmpeg's level (AV_LOG_ERROR, AV_LOG_WARNING, ...) and one line, redacted, without its line end.
using Sink = std::function<void(int level, std::string_view line)>;

// Makes FFmpeg call the route; lines above av_log_get_level() are dropped as FFmpeg's own
// printer drops them.
void install();
// Where lines go from now on; an empty function returns them to standard error.
void setSink(Sink sink);

} // namespace FFmpegLog
