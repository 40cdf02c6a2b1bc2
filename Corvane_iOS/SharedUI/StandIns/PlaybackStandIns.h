#pragma once
// Stand-ins until playback launch and the core-engine player screen land: the launcher's
// pointer to the player's view model, and the three view-model flags the orientation rules
// read and write. Those subsystems replace this file with their own types.

#include <memory>

class KZPlayerViewModel {
public:
    bool manuallyChangeToPortrait = false;
    bool manuallyChangeToLandscape = false;
    bool isLandscapeUIMode = false;
};

class PlayLauncher {
public:
    static PlayLauncher& shared() {
        static PlayLauncher launcher;
        return launcher;
    }
    // The core-engine player on screen, if any.
    std::weak_ptr<KZPlayerViewModel> playViewModel;
};
