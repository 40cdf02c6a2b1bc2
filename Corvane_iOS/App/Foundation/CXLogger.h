#pragma once
// The app's one logging entry. Lines carry a level prefix ("[E] ", "[W] ", "[I] ", "[D] ") and
// go to the system log (journald, else syslog) and to rolling files in Caches/Logs.
//
// Control characters of a message (line ends included) are escaped: one call writes one line.
// Any thread may log. Error lines are written before the call returns; the others are written
// in call order on the logger's own queue. A line marked sensitive is dropped before any text
// is built: nothing of it reaches any sink. Debug lines are discarded by the level filter
// (error, warning and info pass). Before configure() lines are lost.

#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog::sinks {
class sink;
}
class RollingLogFile;

class CXLogger {
public:
    CXLogger() = delete;

    // The level flags of the dynamic log level.
    enum Flag : unsigned { errorFlag = 1, warningFlag = 2, infoFlag = 4, debugFlag = 8 };

    static void debug(std::string_view message, bool isSensitive = false);
    static void info(std::string_view message, bool isSensitive = false);
    static void warning(std::string_view message, bool isSensitive = false);
    static void error(std::string_view message, bool isSensitive = false);

    // The files to share: every log file, oldest first, then the failed-JSON folder when it
    // holds anything.
    static std::vector<URL> sortedLogFileInfos();

    // The launch's set-up: the system-log sink, level 7, the file logger (a new file every
    // 86400 s or 1 MiB, 5 files kept, 20 MiB at most) in Caches/Logs.
    static void configure();

    // Parts a host or a test may choose; empty members take the launch's values.
    struct Setup {
        // Replaces the system log (tests watch it, as no journal runs there).
        std::shared_ptr<spdlog::sinks::sink> systemLog;
        std::string logsDirectory;
    };
    static void configure(const Setup& setup);
    // Removes both loggers (tests); lines are lost again until the next configure().
    static void reset();

    static unsigned dynamicLogLevel();
    static void setDynamicLogLevel(unsigned flags);
    // The file logger, once configured.
    static std::shared_ptr<RollingLogFile> fileLogger();
    // Waits until every queued line is written and flushed.
    static void flush();

    static const char* applicationName() { return "Lumora"; }
};
