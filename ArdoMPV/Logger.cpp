/*
 * Filters, redacts, formats and writes log entries, and looks after the folder they go to. An
 * entry passes the level check, then redaction, then escaping; it goes to standard output, and to
 * the file only if its redacted text is UTF-8. The first entry to reach the file makes the launch
 * folder, which also prunes older ones. The registry, the log file and the folder path are created
 * on first use and never destroyed, so threads may log during process exit. The registry and the
 * file each have their own lock.
 */
#include "ArdoMPV/Logger.h"

#include "ArdoMPV/ArdoDefaults.h"
#include "ArdoMPV/Lock.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/ControlCharacters.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/LogRedaction.h"
#include "Platform/Foundation/RotatingLogFile.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic because log() reads it on the calling thread while another may set it. The starting value
// drops verbose entries.
std::atomic<int> preferredLevel{static_cast<int>(Logger::Level::debug)};

// The general subsystem is put in at index 0, and makeSubsystem() relies on it staying there.
Atomic<std::vector<std::shared_ptr<Logger::Subsystem>>>& registry() {
    static auto* subsystems =
        new Atomic<std::vector<std::shared_ptr<Logger::Subsystem>>>({Logger::Subsystem::general()});
    return *subsystems;
}

std::string localTime(const char* pattern, bool milliseconds) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    // localtime_r fills a local struct, where localtime would share one buffer between threads.
    localtime_r(&seconds, &parts);
    char text[64];
    size_t length = std::strftime(text, sizeof text, pattern, &parts);
    std::string result(text, length);
    if (milliseconds) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms));
        result += fraction;
    }
    return result;
}

[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    std::abort();
}

// Text that is not valid UTF-8 cannot be written as such.
bool isUTF8(const std::string& text) {
    // Walks the text one sequence at a time: the lead byte tells how many continuation bytes
    // follow. For E2 82 AC, the lead byte gives extra = 2, both others begin with the bits 10, and
    // i moves on by 3.
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        if (c < 0x80)
            extra = 0;
        else if ((c >> 5) == 0x6)
            extra = 1;
        else if ((c >> 4) == 0xE)
            extra = 2;
        else if ((c >> 3) == 0x1E)
            extra = 3;
        else
            return false;
        // Catches a sequence cut off at the end before text[i + k] is read. With only E2 82 left,
        // extra is 2 but one byte follows, so the text is refused.
        if (extra > text.size() - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += extra + 1;
    }
    return true;
}

struct LogFile {
    // Guards both the creation of `file` and each write to it.
    Lock writerLock;
    std::unique_ptr<RotatingLogFile> file; // never closed: entries may come until the process ends
};

LogFile& logFile() {
    static auto* file = new LogFile;
    return *file;
}

} // namespace

const char* Logger::description(Level level) {
    switch (level) {
    case Level::verbose: return "v";
    case Level::debug: return "d";
    case Level::warning: return "w";
    case Level::error: return "e";
    }
    return "?";
}

Logger::Level Logger::preferred() { return static_cast<Level>(preferredLevel.load()); }
void Logger::setPreferred(Level level) { preferredLevel = static_cast<int>(level); }

const std::shared_ptr<Logger::Subsystem>& Logger::Subsystem::general() {
    static const auto* subsystem = new std::shared_ptr<Subsystem>(std::make_shared<Subsystem>("tavrel"));
    return *subsystem;
}

std::shared_ptr<Logger::Subsystem> Logger::makeSubsystem(const std::string& rawValue) {
    return registry().withLock([&](std::vector<std::shared_ptr<Subsystem>>& list) {
        // The entries from index 1 on are kept sorted by rawValue, so the first greater one proves
        // the name is new and marks its place. With "a" and "c" at 1 and 2, "b" is inserted at 2.
        // Search and insertion share one lock, so two threads asking for the same name get the
        // same object.
        for (size_t i = 1; i < list.size(); ++i) {
            if (list[i]->rawValue == rawValue) return list[i];
            if (list[i]->rawValue > rawValue) {
                auto made = std::make_shared<Subsystem>(rawValue);
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), made);
                return made;
            }
        }
        auto made = std::make_shared<Subsystem>(rawValue);
        list.push_back(made);
        return made;
    });
}

std::vector<std::shared_ptr<Logger::Subsystem>> Logger::subsystems() {
    // Returns a copy made under the lock, so the caller can walk it while others register.
    return registry().withLock([](std::vector<std::shared_ptr<Subsystem>>& list) { return list; });
}

namespace {

// Keeps the newest launch folders beside `launch` (and `launch` itself).
void removeOldLaunchFoldersBeside(const std::filesystem::path& launch) {
    const std::string bundleFolder = launch.parent_path().string();
    // The Documents fallback has no launch folders.
    if (launch.parent_path().parent_path().filename() != "Logs") return;
    auto opened = ContainerFile::openFolder(bundleFolder, false);
    if (!opened) return;
    const int folder = opened->get();
    // Must keep matching the name that logFolder() builds; folders named otherwise are never
    // removed.
    static const std::regex launchName(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}_[0-9A-Za-z]{6})");
    std::vector<std::string> launches;
    // closedir() closes the descriptor it was given, so it gets a duplicate: `folder` is still
    // needed for the removals below.
    if (DIR* dir = ::fdopendir(::dup(folder))) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            struct stat info {};
            if (!std::regex_match(name, launchName) ||
                ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
                continue;
            launches.push_back(std::move(name));
        }
        ::closedir(dir);
    }
    // The names begin with their time: in name order, the oldest come first.
    std::sort(launches.begin(), launches.end());
    const std::string current = launch.filename().string();
    const size_t kept = Logger::keptLaunchFolders;
    // Tested before subtracting because size_t cannot go below zero. With 7 folders and 5 kept,
    // the excess is 2 and the two oldest go.
    size_t excess = launches.size() > kept ? launches.size() - kept : 0;
    for (size_t i = 0; i < launches.size() && excess > 0; ++i) {
        // This launch's folder is skipped without using up the excess. It can sort among the
        // oldest if the clock was set back.
        if (launches[i] == current) continue;
        ContainerFile::removeItemIn(folder, launches[i], bundleFolder + "/" + launches[i]);
        --excess;
    }
}

} // namespace

// Runs its initialiser once, on first use, usually from log() with writerLock held. Code in the
// initialiser must not log: the entry would wait for that same lock.
std::string Logger::logFolder() {
    // Never destroyed: libmpv's event thread may still log while the process exits.
    static const std::string* folder = new std::string([] {
        auto& files = FileManager::defaultManager();
        auto libraries = files.urls(SearchPathDirectory::libraryDirectory);
        if (!libraries.empty()) {
            const auto& identifier = Bundle::main().bundleIdentifier();
            if (identifier.empty()) fatal("the main bundle has no bundle identifier");
            std::filesystem::path logs = std::filesystem::path(libraries.front().path()) / "Logs";
            // The time comes first so that name order is age order; the random part tells apart
            // launches within one second.
            auto launch = logs / identifier /
                          (localTime("%Y-%m-%d-%H-%M-%S", false) + "_" + randomAlphanumericString(61, 6));
            // Made folder by folder, none through a link; a failure leaves the console only.
            if (ContainerFile::openFolder(launch.string(), true)) removeOldLaunchFoldersBeside(launch);
            return launch.string();
        }
        auto documents = files.urls(SearchPathDirectory::documentDirectory);
        if (documents.empty()) fatal("neither a Library nor a Documents folder");
        // Without a Library folder the log goes straight into Documents, with no folder per
        // launch.
        return documents.front().path();
    }());
    return *folder;
}

void Logger::removeOldLaunchFolders() {
    removeOldLaunchFoldersBeside(logFolder());
}

// The base name is the one log() gives to RotatingLogFile, so the two must change together.
std::string Logger::logFilePath() { return (std::filesystem::path(logFolder()) / "ArdoMPV.log").string(); }

void Logger::log(const std::string& message, Level level, const std::shared_ptr<Subsystem>& subsystem) {
    if (level < preferred()) return;
    // Addresses lose their user info and query, a relay item its prefix: a credential address
    // must never be written.
    const std::string redacted = redactedForLog(message);
    // Gives, for example, "12:34:56.789 [tavrel][d] message". The final line break is added after
    // escaping, otherwise it would be escaped too.
    std::string line = localTime("%H:%M:%S", true) + " [" + subsystem->rawValue + "][" + description(level) +
                       "] " + ControlCharacters::escaped(redacted) + "\n";
    // A single fwrite for the whole line keeps entries from different threads from mixing.
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Judged on the text as given: escaping would make any bytes UTF-8.
    if (!isUTF8(redacted)) {
        // Registered only when the first such message turns up. The complaint goes to standard
        // output alone, and the return keeps the entry out of the file.
        static const auto* self = new std::shared_ptr<Subsystem>(makeSubsystem("logger"));
        std::string complaint =
            localTime("%H:%M:%S", true) + " [" + (*self)->rawValue + "][e] Cannot encode log string!\n";
        std::fwrite(complaint.data(), 1, complaint.size(), stdout);
        return;
    }
    auto& file = logFile();
    file.writerLock.withLock([&] {
        // Opened under the lock, so that two first entries cannot both create it.
        if (!file.file) file.file = std::make_unique<RotatingLogFile>(logFolder(), "ArdoMPV");
        file.file->write(line);
    });
}
