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
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
        ++writes_;
        for (auto& [token, observer] : observers_) observers.push_back(observer);
    }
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
