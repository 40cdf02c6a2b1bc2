/*
 * Range-checks a raw integer before the enum cast, which itself checks nothing.
 */
#include "KZPlayerCore/Player/ControlEvents.h"

std::optional<ControlEvents> makeControlEvents(int rawValue) {
    if (rawValue < 0 || rawValue > 6) return std::nullopt;
    return static_cast<ControlEvents>(rawValue);
}
