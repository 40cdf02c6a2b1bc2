/*
 * Asks each track once for its figures, so that one index means the same track in all three lists.
 */
#include "KZPlayerCore/Output/TrackFigures.h"

TrackFigures trackFigures(const std::vector<std::shared_ptr<CapacityProtocol>>& tracks) {
    TrackFigures figures;
    for (const auto& track : tracks) {
        figures.loadedTimes.push_back(track->loadedTime());
        figures.packetCounts.push_back(track->packetCount());
        figures.frameCounts.push_back(track->frameCount());
    }
    return figures;
}
