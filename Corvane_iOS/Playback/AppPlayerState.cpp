/*
 * Looks the state up through the application's delegate on every call, so no pointer is cached,
 * and a released controller reads as nullptr.
 */
#include "Corvane_iOS/Playback/AppPlayerState.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

std::shared_ptr<AppPlayerState> AppPlayerState::shared() {
    return std::dynamic_pointer_cast<AppPlayerState>(UIApplication::shared().delegate);
}

std::shared_ptr<MPVPlayerManager> AppPlayerState::associatedPlayer() {
    auto app = shared();
    return app ? app->associatedPlayerManager.lock() : nullptr;
}
