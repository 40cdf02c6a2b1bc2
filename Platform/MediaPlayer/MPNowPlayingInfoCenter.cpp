/*
 * Keeps the now-playing dictionary and playback state under one mutex and tells observers of
 * changes. A setter changes the value and hands its held lock to notify, which releases it before
 * it calls anyone.
 */
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"

#include <vector>

MPNowPlayingInfoCenter& MPNowPlayingInfoCenter::defaultCenter() {
    static MPNowPlayingInfoCenter center;
    return center;
}

std::optional<MPNowPlayingInfo> MPNowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<MPNowPlayingInfo> info) {
    std::unique_lock lock(mutex_);
    info_ = std::move(info);
    ++writes_;
    notify(lock);
}

MPNowPlayingPlaybackState MPNowPlayingInfoCenter::playbackState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void MPNowPlayingInfoCenter::setPlaybackState(MPNowPlayingPlaybackState state) {
    std::unique_lock lock(mutex_);
    // An unchanged state is not announced, whereas the dictionary is announced on each write, even
    // an equal one.
    if (state_ == state) return;
    state_ = state;
    notify(lock);
}

void MPNowPlayingInfoCenter::notify(std::unique_lock<std::mutex>& lock) {
    std::vector<std::function<void()>> observers;
    // Copied so that observers can add or remove others while they run; one removed meanwhile may
    // still be called from this copy.
    for (auto& [token, observer] : observers_) observers.push_back(observer);
    lock.unlock();
    for (auto& observer : observers) observer();
}

uint64_t MPNowPlayingInfoCenter::addObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    uint64_t token = nextObserver_++;
    observers_[token] = std::move(observer);
    return token;
}

void MPNowPlayingInfoCenter::removeObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

uint64_t MPNowPlayingInfoCenter::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}
