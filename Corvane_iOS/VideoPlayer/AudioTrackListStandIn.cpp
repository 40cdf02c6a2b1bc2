/*
 * Reads the engine's "track-list" properties index by index and turns the audio entries into ids
 * with display titles; without an engine the list is empty.
 */
#include "Corvane_iOS/VideoPlayer/AudioTrackListStandIn.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Model/AudioTrackName.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"

std::vector<AudioTrackEntryStandIn> audioTracksStandIn(const MPVPlayerManager& manager) {
    std::vector<AudioTrackEntryStandIn> tracks;
    if (!manager.mpvManager) return tracks;
    int64_t count = manager.mpvManager->getInt("track-list/count");
    for (int64_t i = 0; i < count; ++i) {
        std::string base = "track-list/" + std::to_string(i) + "/";
        if (manager.mpvManager->getString(base + "type") != "audio") continue;
        // The engine's own id, not the index: the list also holds video and subtitle tracks, so
        // the two can differ.
        int64_t id = manager.mpvManager->getInt(base + "id");
        tracks.push_back({id, audioTrackDisplayName(id, manager.mpvManager->getString(base + "title"),
                                                    manager.mpvManager->getString(base + "lang"))});
    }
    return tracks;
}
