#pragma once
// What the engine reports to the player layer, always on the main thread.

#include "Platform/Foundation/NSError.h"

#include <memory>
#include <optional>

class MediaPlayerProtocol;

class MediaPlayerDelegate {
public:
    virtual ~MediaPlayerDelegate() = default;
    virtual void readyToPlay(const std::shared_ptr<MediaPlayerProtocol>& player) = 0;
    // The receiver reads loadState and playbackState from the engine.
    virtual void changedLoadState(const std::shared_ptr<MediaPlayerProtocol>& player) = 0;
    // progress: percent, never above 100.
    virtual void changeBuffering(const std::shared_ptr<MediaPlayerProtocol>& player, int progress) = 0;
    virtual void changePlaybackState(const std::shared_ptr<MediaPlayerProtocol>& player) = 0;
    // The media ended and starts over; loopCount is the number of completed passes.
    virtual void playBack(const std::shared_ptr<MediaPlayerProtocol>& player, int loopCount) = 0;
    // No error: played to the end.
    virtual void finish(const std::shared_ptr<MediaPlayerProtocol>& player, const std::optional<NSError>& error) = 0;
};
