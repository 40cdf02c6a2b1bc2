#pragma once
// Stand-in until the controller's audio-track list lands (it waits for the playable-item
// audio track record): the engine's audio tracks, in its order, with the remembered-name text
// as their title. The controller's own `audioTracks` replaces every call. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class MPVPlayerManager;

struct AudioTrackEntryStandIn {
    int64_t id = 0;
    std::string displayString;
};

std::vector<AudioTrackEntryStandIn> audioTracksStandIn(const MPVPlayerManager& manager);
