#pragma once
// The buffer figures of an item's audio and video tracks, one entry per track in the list's
// order, for the item's buffering check to reduce.

#include "KZPlayerCore/Decode/PlayerTrack.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TrackFigures {
    std::vector<double> loadedTimes; // seconds
    std::vector<int64_t> packetCounts;
    std::vector<int64_t> frameCounts;
};

TrackFigures trackFigures(const std::vector<std::shared_ptr<CapacityProtocol>>& tracks);
