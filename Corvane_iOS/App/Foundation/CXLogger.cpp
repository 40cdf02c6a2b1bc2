#include "Corvane_iOS/App/Foundation/CXLogger.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "Corvane_iOS/App/Foundation/RollingLogFile.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/ControlCharacters.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/syslog_sink.h>
#include <spdlog/sinks/systemd_sink.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <syslog.h>

namespace {

struct LoggerState {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<RollingLogFile> fileLogger;
    std::atomic<unsigned> level{0};
};

// Never destroyed: a worker thread may still log (a network completion, say) while the process
// exits and static destructors run.
LoggerState& state() {
    static NoDestructor<LoggerState> s;
    return *s;
}

// Lines other than errors are written here, one at a time and in call order.
const std::shared_ptr<DispatchQueue>& logQueue() {
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(DispatchQueue::make("com.lumora.logger"));
    return *queue;
}

std::shared_ptr<spdlog::sinks::sink> systemLogSink() {
    std::error_code ec;
    // Containers and CI machines often run without a journal; syslog is the system log there.
    if (std::filesystem::exists("/run/systemd/journal/socket", ec)) {
        return std::make_shared<spdlog::sinks::systemd_sink_mt>(CXLogger::applicationName(), false);
    }
    return std::make_shared<spdlog::sinks::syslog_sink_mt>(CXLogger::applicationName(), LOG_PID, LOG_USER,
                                                           false);
}

std::shared_ptr<spdlog::logger> currentLogger() {
    std::lock_guard lock(state().mutex);
    return state().logger;
}

void write(unsigned flag, spdlog::level::level_enum level, const char* prefix, std::string_view message,
           bool isSensitive) {
    // Nothing of a sensitive line is kept, not even that it was logged.
    if (isSensitive) return;
    if (!(state().level.load() & flag)) return;
    // Lines quote what servers and files say: their controls are escaped here, for every sink,
    // so that no text forges a line or drives the terminal that shows the log.
    std::string text = prefix + ControlCharacters::escaped(message);
    auto time = spdlog::log_clock::time_point(std::chrono::duration_cast<spdlog::log_clock::duration>(
        std::chrono::duration<double>(Date::now().timeIntervalSince1970())));
    auto deliver = [flag, level, time, text = std::move(text)] {
        auto logger = currentLogger();
        if (!logger || !(state().level.load() & flag)) return;
        // The text is handed over as it is, never as a format string.
        logger->log(time, spdlog::source_loc{}, level, spdlog::string_view_t(text.data(), text.size()));
        if (flag == CXLogger::errorFlag) logger->flush();
    };
    if (flag == CXLogger::errorFlag) {
        logQueue()->sync(deliver);
    } else {
        logQueue()->async(std::move(deliver));
    }
}

} // namespace

void CXLogger::debug(std::string_view message, bool isSensitive) {
    write(debugFlag, spdlog::level::debug, "[D] ", message, isSensitive);
}

void CXLogger::info(std::string_view message, bool isSensitive) {
    write(infoFlag, spdlog::level::info, "[I] ", message, isSensitive);
}

void CXLogger::warning(std::string_view message, bool isSensitive) {
    write(warningFlag, spdlog::level::warn, "[W] ", message, isSensitive);
}

void CXLogger::error(std::string_view message, bool isSensitive) {
    write(errorFlag, spdlog::level::err, "[E] ", message, isSensitive);
}

void CXLogger::configure() {
    configure(Setup{});
}

void CXLogger::configure(const Setup& setup) {
    flush();
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(setup.systemLog ? setup.systemLog : systemLogSink());
    std::string directory = setup.logsDirectory.empty()
                                ? FileManager::defaultManager().cachesDirectory() + "/Logs"
                                : setup.logsDirectory;
    auto files = std::make_shared<RollingLogFile>(directory, applicationName());
    files->setRollingFrequency(86400);
    files->setMaximumNumberOfLogFiles(LogFileLimits{}.maximumNumberOfLogFiles);
    sinks.push_back(files);
    auto logger = std::make_shared<spdlog::logger>("CXLogger", sinks.begin(), sinks.end());
    // The level filter is the dynamic log level; spdlog passes every record it is handed.
    logger->set_level(spdlog::level::trace);
    logger->set_pattern("%v");
    {
        std::lock_guard lock(state().mutex);
        state().logger = std::move(logger);
        state().fileLogger = std::move(files);
    }
    setDynamicLogLevel(errorFlag | warningFlag | infoFlag);
    NSLogSetHandler([](std::string_view line) { warning(line); });
    setProviderLogHook([](ProviderLogLevel level, std::string_view line, bool sensitive) {
        switch (level) {
        case ProviderLogLevel::debug: return debug(line, sensitive);
        case ProviderLogLevel::info: return info(line, sensitive);
        case ProviderLogLevel::warning: return warning(line, sensitive);
        case ProviderLogLevel::error: return error(line, sensitive);
        }
    });
}

void CXLogger::reset() {
    NSLogSetHandler({});
    setProviderLogHook({});
    flush();
    std::lock_guard lock(state().mutex);
    state().logger.reset();
    state().fileLogger.reset();
}

unsigned CXLogger::dynamicLogLevel() {
    return state().level.load();
}

void CXLogger::setDynamicLogLevel(unsigned flags) {
    state().level.store(flags);
}

std::shared_ptr<RollingLogFile> CXLogger::fileLogger() {
    std::lock_guard lock(state().mutex);
    return state().fileLogger;
}

void CXLogger::flush() {
    logQueue()->sync([] {
        if (auto logger = currentLogger()) logger->flush();
    });
}
