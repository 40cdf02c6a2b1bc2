#pragma once
// The engine module's log: every entry is one line, "HH:mm:ss.SSS [subsystem][level] message",
// written to standard output and to this launch's file, Library/Logs/<bundle identifier>/
// <yyyy-MM-dd-HH-mm-ss>_<6 random characters>/ArdoMPV.log. Any thread; file lines never
// interleave. Entries below Logger::Level::preferred() are dropped before any work.
//
// Messages quote what libmpv and servers say: their control characters are escaped as in the
// app's log, so that no text forges a line or drives a terminal. The file rotates within the
// app's log bound (ArdoMPV.1.log and older beside it), and only the newest launch folders are
// kept.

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

    // Launch folders kept, this launch's included.
    static constexpr size_t keptLaunchFolders = 5;
    // Removes the oldest launch folders beside this launch's past keptLaunchFolders (done once
    // when the folder is made). Entries that are not folders, links among them, are left alone.
    static void removeOldLaunchFolders();
};
