/*
 * Sends each prefixed line to spdlog and then to the observer, if one is set.
 */
#include "Corvane_iOS/Database/StoreLog.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace {
std::mutex observerMutex;
std::function<void(StoreLog::Level, const std::string&)> observer;

// The observer runs with observerMutex held, so it must not log through StoreLog or call
// setObserver, which would lock the mutex again.
void write(StoreLog::Level level, const std::string& line) {
    switch (level) {
    // The line is passed as an argument, not as the format, so braces in a message are printed as
    // they are.
    case StoreLog::Level::error: spdlog::error("{}", line); break;
    case StoreLog::Level::info: spdlog::info("{}", line); break;
    case StoreLog::Level::debug: spdlog::debug("{}", line); break;
    }
    std::lock_guard lock(observerMutex);
    if (observer) observer(level, line);
}
}  // namespace

void StoreLog::error(const std::string& message) { write(Level::error, "[E] " + message); }
void StoreLog::info(const std::string& message) { write(Level::info, "[I] " + message); }
void StoreLog::debug(const std::string& message) { write(Level::debug, "[D] " + message); }

void StoreLog::setObserver(std::function<void(Level, const std::string&)> o) {
    // Waits for a running observer call to end; once this returns, the previous observer gets no
    // more lines.
    std::lock_guard lock(observerMutex);
    observer = std::move(o);
}
