#pragma once
// The user's last audio and subtitle choices in the player screen, handed to the app through
// the view model so that it can remember them for the item.

#include <memory>
#include <optional>

class KZMediaStream;
class SubtitleInfo;

struct SelectedAudioTrack {
    // Position of the stream in the engine's list of audio streams.
    int index = 0;
    std::shared_ptr<KZMediaStream> audioStream;
};

struct SelectedSubtitleTrack {
    // For an embedded stream, its position among the embedded streams of the subtitle
    // manager's list; nothing for an external file or a stream not found there.
    std::optional<int> internalSubIndex;
    // Chosen in the online search rather than in the subtitle menu.
    bool isDownloadSubtitle = false;
    std::shared_ptr<SubtitleInfo> subtitleInfo;
};
