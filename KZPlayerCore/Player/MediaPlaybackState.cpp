/*
 * Range-checks the integer first, so 5 gives stopped and 6 gives nullopt.
 */
#include "KZPlayerCore/Player/MediaPlaybackState.h"

std::optional<MediaPlaybackState> makeMediaPlaybackState(int rawValue) {
    if (rawValue < 0 || rawValue > 5) return std::nullopt;
    return static_cast<MediaPlaybackState>(rawValue);
}
