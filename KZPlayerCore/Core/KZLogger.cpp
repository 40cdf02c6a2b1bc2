/*
 * Writes the core's log records through three spdlog loggers, one per category, created together
 * on first use. Each public logging call ends in write(), which checks the level, redacts the
 * message and hands it to the category's logger. Records go to standard error and, where its
 * socket exists, to the systemd journal as well.
 */
#include "KZPlayerCore/Core/KZLogger.h"

#include "Platform/Foundation/LogRedaction.h"
#include "Platform/Foundation/URL.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/systemd_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// Unset gives info, "off" gives off, and an unrecognised name such as "loud" gives info. The
// variable is read when the loggers are made, so a later change has no effect on them.
spdlog::level::level_enum initialLevel() {
    const char* env = std::getenv("KZPLAYER_LOG_LEVEL");
    if (!env) return spdlog::level::info;
    auto level = spdlog::level::from_str(env);
    // from_str gives "off" for an unknown name; keep the default then.
    return level == spdlog::level::off && std::string_view(env) != "off" ? spdlog::level::info : level;
}

std::shared_ptr<spdlog::logger> makeLogger(const char* category) {
    std::vector<spdlog::sink_ptr> sinks;
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    err->set_pattern(std::string("%Y-%m-%d %H:%M:%S.%e KZPlayer[%t] [%n] %l: %v"));
    sinks.push_back(err);
    // The journal keeps the subsystem as the identifier; the category is the logger's name.
    // Containers and CI machines often run without a journal: stderr alone then.
    std::error_code ec;
    // The overload with an error code reports failure instead of throwing; a failed check counts
    // as no journal.
    if (std::filesystem::exists("/run/systemd/journal/socket", ec)) {
        // The final `true` turns on formatting in this sink; without it the pattern set below
        // would be ignored and the category name lost.
        auto journal = std::make_shared<spdlog::sinks::systemd_sink_mt>(KZLogger::subsystem(), true);
        journal->set_pattern("[%n] %v");
        sinks.push_back(journal);
    }
    auto logger = std::make_shared<spdlog::logger>(category, sinks.begin(), sinks.end());
    logger->set_level(initialLevel());
    // Error and critical records are flushed at once, so they are not left in a buffer if the
    // process dies soon after.
    logger->flush_on(spdlog::level::err);
    return logger;
}

// The positions must follow the numeric values of KZLogger::Category, because the enum is cast
// straight to an index into this array.
struct Handles {
    std::array<std::shared_ptr<spdlog::logger>, 3> loggers;
    Handles() {
        loggers[0] = makeLogger("PlayerCore");
        loggers[1] = makeLogger("URL Context");
        loggers[2] = makeLogger("BufferingStatus");
    }
};

// Never destroyed: destructors of other statics and threads still running at exit log too.
Handles& handles() {
    // release() gives up ownership without deleting, so no destructor runs at exit. The static
    // initialisation lets only one thread create the loggers.
    static Handles* const h = std::make_unique<Handles>().release();
    return *h;
}

void write(KZLogger::Category category, spdlog::level::level_enum level, const char* prefix,
           std::string_view message) {
    auto& logger = handles().loggers[static_cast<size_t>(category)];
    // Checked before the text is built, so a record that will be dropped costs no redaction or
    // allocation.
    if (!logger->should_log(level)) return;
    // The record is the message and one blank (the empty second argument of the record format).
    std::string text = prefix;
    text += redactedForLog(message);
    text += ' ';
    // Passing a string view logs the text as it is; braces in a message are not taken as format
    // placeholders.
    logger->log(level, spdlog::string_view_t(text.data(), text.size()));
}

}  // namespace

// Records logged directly on the returned logger do not go through write(), so they get neither
// its redaction nor its trailing blank.
std::shared_ptr<spdlog::logger> KZLogger::handle(Category category) {
    return handles().loggers[static_cast<size_t>(category)];
}

// Repeats the names given to the loggers in Handles; the two places must change together.
const char* KZLogger::categoryName(Category category) {
    switch (category) {
    case Category::playerCore: return "PlayerCore";
    case Category::urlContext: return "URL Context";
    case Category::bufferingStatus: return "BufferingStatus";
    }
    return "PlayerCore";
}

std::string KZLogger::redactURLs(std::string_view text) {
    return redactingURLsIn(text);
}

// Only the message is used; the remaining arguments are unnamed and ignored here, as in the calls
// below except verbose(), which passes them on to debug().
void KZLogger::info(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::playerCore, spdlog::level::info, "", m);
}
void KZLogger::debug(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::playerCore, spdlog::level::debug, "", m);
}
void KZLogger::warning(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::playerCore, spdlog::level::warn, "WARNING: ", m);
}
void KZLogger::error(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::playerCore, spdlog::level::err, "", m);
}
void KZLogger::critical(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::playerCore, spdlog::level::critical, "CRITICAL: ", m);
}
// Uses the same level as critical() but without the "CRITICAL: " prefix, so the text alone tells
// the two apart.
void KZLogger::fault(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::playerCore, spdlog::level::critical, "", m);
}
void KZLogger::verbose(std::string_view m, std::string_view f, std::string_view fn, int l, const std::any& c) {
    debug(m, f, fn, l, c);
}
// Logged at debug level, so it stays hidden at the default info level, as does
// trackBufferingStatus().
void KZLogger::trackPreload(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::urlContext, spdlog::level::debug, "", m);
}
void KZLogger::trackBufferingStatus(std::string_view m, std::string_view, std::string_view, int, const std::any&) {
    write(Category::bufferingStatus, spdlog::level::debug, "", m);
}
