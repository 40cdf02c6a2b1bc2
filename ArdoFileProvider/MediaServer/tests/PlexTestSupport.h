#pragma once
// Helpers of the Plex client tests: settings pointed at the fakes for one test, and a
// recorder of completions that counts how often each one ran.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "tests/support/PlexFakes.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Sets user-default keys for a scope and removes them afterwards.
class ScopedPlexSettings {
public:
    ~ScopedPlexSettings() {
        for (const auto& key : keys_) UserDefaults::standard()->removeObject(key);
    }
    void set(const std::string& key, const std::string& value) {
        UserDefaults::standard()->set(value, key);
        keys_.push_back(key);
    }
    void set(const std::string& key, double value) {
        UserDefaults::standard()->set(value, key);
        keys_.push_back(key);
    }
    void set(const std::string& key, bool value) {
        UserDefaults::standard()->set(value, key);
        keys_.push_back(key);
    }

private:
    std::vector<std::string> keys_;
};

template <class T> class Completions {
public:
    void add(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    T first() const {
        std::lock_guard lock(mutex_);
        return values_.front();
    }
    // Pumps the main queue while waiting; false when nothing came within the bound.
    bool wait(size_t n = 1, double seconds = 30) const {
        return MainLoop::runUntil([&] { return count() >= n; }, seconds);
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
};

// A client of the fake as the factory makes one, with the server's token unless told.
inline std::shared_ptr<PlexServerFileProvider> plexClientFor(const PlexFakeServer& server,
                                                             std::optional<std::string> token = "server-token",
                                                             std::optional<std::string> serverId = "server-1") {
    return PlexServerFileProvider::make(*URL::string(server.origin()), serverId, "account-token", token,
                                        "Lumora_iOS", "iPad", "client-uuid", "3.1.0");
}

// Every request the client sent carries its identity, the token and the JSON content type.
inline void expectClientRequests(const PlexFakeServer& server) {
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("X-Plex-Token"), "server-token") << request.line();
        EXPECT_EQ(request.header("X-Plex-Client-Identifier"), "client-uuid") << request.line();
        EXPECT_EQ(request.header("X-Plex-Product"), "Lumora") << request.line();
        EXPECT_EQ(request.header("Accept"), "application/json") << request.line();
        EXPECT_EQ(request.header("Content-Type"), "application/json") << request.line();
    }
}
