#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"

MPNowPlayingInfoCenter& MPNowPlayingInfoCenter::defaultCenter() {
    static MPNowPlayingInfoCenter center;
    return center;
}

std::optional<MPNowPlayingInfo> MPNowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<MPNowPlayingInfo> info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
    ++writes_;
}

uint64_t MPNowPlayingInfoCenter::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}
