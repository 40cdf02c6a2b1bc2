/*
 * Writes notices to standard error and keeps the latest 64 until a handler is set, which then gets
 * those and later notices directly.
 */
#include "Platform/Foundation/NSLog.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace {

constexpr size_t keptBeforeHandler = 64;

struct LogState {
    std::mutex mutex;
    std::function<void(std::string_view)> handler;
    std::deque<std::string> early;
};

LogState& state() {
    static LogState* shared = new LogState; // used by threads that may outlive static destruction
    return *shared;
}

} // namespace

void NSLog(std::string_view message) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    if (auto handler = s.handler) {
        lock.unlock();
        // Called unlocked, since a handler that logs again would block on the mutex.
        handler(message);
        return;
    }
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
    s.early.emplace_back(message);
    // The 65th message pushes out the first.
    if (s.early.size() > keptBeforeHandler) s.early.pop_front();
}

void NSLogSetHandler(std::function<void(std::string_view)> handler) {
    auto& s = state();
    std::deque<std::string> early;
    {
        std::lock_guard lock(s.mutex);
        s.handler = handler;
        // An empty handler leaves the kept messages for the next one.
        if (handler) early.swap(s.early);
    }
    for (auto& message : early)
        handler(message);
}
