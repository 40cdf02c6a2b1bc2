#pragma once
// What the app keeps of its classic player for the player and the screens: the controller of the
// open player screen, and hearing when that screen comes and goes. The application's delegate
// carries it (App/Launch), so that it is found wherever a delegate is installed, tests' included.
// Main thread only.

#include <memory>

class MPVPlayerManager;

class AppPlayerState {
public:
    virtual ~AppPlayerState() = default;

    // The application's delegate as this state; nullptr before launch or in a process whose
    // delegate is something else.
    static std::shared_ptr<AppPlayerState> shared();
    // The controller of the open classic player, or nullptr.
    static std::shared_ptr<MPVPlayerManager> associatedPlayer();

    // The controller of the open classic player screen, set by the controller itself.
    std::weak_ptr<MPVPlayerManager> associatedPlayerManager;

    // The player screen appeared (true) or disappeared (false).
    virtual void setInPlayerVC(bool inPlayerVC) = 0;
};
