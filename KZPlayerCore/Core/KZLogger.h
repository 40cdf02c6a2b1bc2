#pragma once
// The player core's one diagnostic log. Records go to stderr and to the systemd journal under
// the subsystem "KZPlayer", with the categories "PlayerCore" (the general log), "URL Context"
// (the preload caches) and "BufferingStatus" (the item's buffering check). Any thread may call
// any operation.
//
// `file`, `function`, `line` and `context` are accepted for the callers' convenience and
// dropped: two calls that differ only in them write identical records. URLs in a message are
// logged without user info, query or fragment, and a relay item's prefix and credential header
// values are hidden (redactedForLog), so credentials and tokens never reach the log. FFmpeg's
// own lines come here too, marked "[FFmpeg]".
// A level that is off costs one test and nothing is formatted.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

class KZLogger {
public:
    KZLogger() = delete;

    enum class Category { playerCore, urlContext, bufferingStatus };
    // The handle of a category, created on first use. Tests attach sinks and change levels
    // through it. Debug records are off unless KZPLAYER_LOG_LEVEL=debug (or trace) is set.
    static std::shared_ptr<spdlog::logger> handle(Category category);
    static const char* subsystem() { return "KZPlayer"; }
    static const char* categoryName(Category category);

    static void info(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    static void debug(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    // Written at the warning level with the prefix "WARNING: ".
    static void warning(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    static void error(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    // Written at the fault (critical) level with the prefix "CRITICAL: ".
    static void critical(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    static void fault(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    // Same as debug.
    static void verbose(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    // Debug records of the preload caches, category "URL Context".
    static void trackPreload(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});
    // Debug records of the buffering check, category "BufferingStatus".
    static void trackBufferingStatus(std::string_view message, std::string_view file = {}, std::string_view function = {},
                   int line = 0, const std::any& context = {});

    // `text` with every URL in it reduced to scheme, host, port and path.
    static std::string redactURLs(std::string_view text);
};
