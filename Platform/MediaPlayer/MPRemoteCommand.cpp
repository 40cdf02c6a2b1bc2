/*
 * Keeps a list of handlers under a mutex and delivers events to them in the order they were added.
 * Adding returns a token that later picks out that entry for removal. Sending copies the list
 * under the lock, then stamps the event and calls the handlers with the lock released, merging
 * their statuses into one.
 */
#include "Platform/MediaPlayer/MPRemoteCommand.h"

#include "Platform/Dispatch/Clock.h"

#include <algorithm>

bool MPRemoteCommand::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void MPRemoteCommand::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

MPRemoteCommand::Target MPRemoteCommand::addTarget(Handler handler) {
    // A distinct allocation per handler is the token's identity.
    auto target = std::make_shared<const char>('\0');
    std::lock_guard lock(mutex_);
    entries_.push_back({target, std::move(handler)});
    return target;
}

void MPRemoteCommand::removeTarget(const Target& target) {
    // Stored targets are non-null, since addTarget allocates each one, so a null token can match
    // nothing.
    if (!target) return;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.target == target; });
}

void MPRemoteCommand::removeAllTargets() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

size_t MPRemoteCommand::targetCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

MPRemoteCommandHandlerStatus MPRemoteCommand::send(MPRemoteCommandEvent& event) {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return MPRemoteCommandHandlerStatus::commandFailed;
        // The copy lets a handler call addTarget or removeTarget without deadlocking on mutex_. A
        // handler removed during delivery still runs this time, and one added waits for the next
        // send.
        entries = entries_;
    }
    if (entries.empty()) return MPRemoteCommandHandlerStatus::commandFailed;
    // Stays empty unless a shared_ptr owns the command, so create commands with make_shared.
    event.command = weak_from_this();
    event.timestamp = Clock::currentTime();
    auto result = MPRemoteCommandHandlerStatus::success;
    for (auto& entry : entries) {
        auto status = entry.handler ? entry.handler(event) : MPRemoteCommandHandlerStatus::commandFailed;
        // Later handlers still run after a failure, but cannot change the result: success,
        // noSuchContent, commandFailed gives noSuchContent.
        if (result == MPRemoteCommandHandlerStatus::success) result = status;
    }
    return result;
}

MPRemoteCommandHandlerStatus MPRemoteCommand::send() {
    MPRemoteCommandEvent event;
    return send(event);
}

std::vector<double> MPSkipIntervalCommand::preferredIntervals() const {
    std::lock_guard lock(valuesMutex_);
    return preferredIntervals_;
}

void MPSkipIntervalCommand::setPreferredIntervals(std::vector<double> intervals) {
    std::lock_guard lock(valuesMutex_);
    preferredIntervals_ = std::move(intervals);
}

std::vector<float> MPChangePlaybackRateCommand::supportedPlaybackRates() const {
    std::lock_guard lock(valuesMutex_);
    return supportedPlaybackRates_;
}

void MPChangePlaybackRateCommand::setSupportedPlaybackRates(std::vector<float> rates) {
    std::lock_guard lock(valuesMutex_);
    supportedPlaybackRates_ = std::move(rates);
}
