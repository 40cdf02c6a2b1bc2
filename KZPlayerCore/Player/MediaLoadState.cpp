/*
 * Range-checks the integer first, so 2 gives playable and 3 gives nullopt.
 */
#include "KZPlayerCore/Player/MediaLoadState.h"

std::optional<MediaLoadState> makeMediaLoadState(int rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<MediaLoadState>(rawValue);
}
