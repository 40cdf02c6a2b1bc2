/*
 * Reads the clock, or a process-wide replacement kept under a mutex, and prints a date as UTC
 * text.
 */
#include "Platform/Foundation/Date.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {
std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}
std::function<double()>& provider() {
    static std::function<double()> p;
    return p;
}
} // namespace

Date Date::now() {
    {
        std::lock_guard lock(providerMutex());
        // The provider runs with the lock held, so it must not call now() or setNowProvider
        // itself.
        if (provider()) return Date(provider()());
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration<double>(since).count());
}

void Date::setNowProvider(std::function<double()> p) {
    std::lock_guard lock(providerMutex());
    provider() = std::move(p);
}

std::string Date::description() const {
    // Floor keeps times before 1970 right: -0.5 prints 23:59:59, not 00:00:00.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}
