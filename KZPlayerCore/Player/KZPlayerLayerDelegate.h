#pragma once
// What the player layer reports to the app's player screen.

#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/MediaPlaybackState.h"
#include "Platform/Foundation/NSError.h"

#include <memory>
#include <optional>

class KZPlayerLayer;

class KZPlayerLayerDelegate {
public:
    virtual ~KZPlayerLayerDelegate() = default;
    virtual void player(const std::shared_ptr<KZPlayerLayer>& layer, KZPlayerState state) = 0;
    // Seconds: playback position, playable position, duration.
    virtual void player(const std::shared_ptr<KZPlayerLayer>& layer, double currentTime, double playableTime,
                        double totalTime) = 0;
    virtual void player(const std::shared_ptr<KZPlayerLayer>& layer, const std::optional<NSError>& finish) = 0;
    virtual void player(const std::shared_ptr<KZPlayerLayer>& layer, MediaPlaybackState changedPlaybackState) = 0;
    // A buffering ended: the layer's buffering counter (0 for start-up) and its duration.
    virtual void player(const std::shared_ptr<KZPlayerLayer>& layer, int bufferedCount, double consumeTime) = 0;
};
