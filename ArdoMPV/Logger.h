#pragma once
// The engine module's log: every entry is one line, "HH:mm:ss.SSS [subsystem][level] message",
// written to standard output and to this launch's file, Library/Logs/<bundle identifier>/
// <yyyy-MM-dd-HH-mm-ss>_<6 random characters>/ArdoMPV.log. Any thread; file lines never
// interleave. Entries below Logger::Level::preferred() are dropped before any work.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Logger {
public:
    Logger() = delete;

    enum class Level : int { verbose = 0, debug = 1, warning = 2, error = 3 };
    static const char* description(Level level); // "v", "d", "w", "e"
    static Level preferred();
    static void setPreferred(Level level);

    class Subsystem {
    public:
        explicit Subsystem(std::string rawValue) : rawValue(std::move(rawValue)) {}
        const std::string rawValue;
        // "tavrel": what every caller of the engine logs under.
        static const std::shared_ptr<Subsystem>& general();
    };

    static void log(const std::string& message, Level level,
                    const std::shared_ptr<Subsystem>& subsystem = Subsystem::general());

    // The registered subsystem with this raw value, made and inserted in order when new. The
    // first entry (general) is never compared, so "tavrel" makes a second one.
    static std::shared_ptr<Subsystem> makeSubsystem(const std::string& rawValue);
    // The registry in order (general first).
    static std::vector<std::shared_ptr<Subsystem>> subsystems();

    // This launch's folder and file (computed on first use; the file is created at the first
    // entry that reaches it).
    static std::string logFolder();
    static std::string logFilePath();
};
