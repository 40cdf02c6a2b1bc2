#pragma once
// Rendering on an external screen: the window on that screen (its root is the external display
// controller), the player screen that hands its video over, whether the video plays there now,
// and what the return from the background restores.
//
// One instance for the process, made on the first call of shared() from any thread and never
// destroyed (not at exit either: screens and scene callbacks may still reach it while the
// process ends). mainScale is fixed at creation and may be read on any thread; every other
// field belongs to the main thread.

#include <memory>

class UIWindow;
class VideoPlayerVC;

class AppRenderCoordinator {
public:
    static AppRenderCoordinator& shared();

    // The main screen's pixels per point when the coordinator was made.
    const double mainScale;
    std::weak_ptr<VideoPlayerVC> relatedPlayerVC;
    std::shared_ptr<UIWindow> externalWindow;
    bool isPlayingOnExternalScreen = false;
    // The app went to the background with the picture on the external screen.
    bool pendingRestoreExternalRender = false;
    // ...and it paused the playback then; the return resumes it.
    bool pendingRestoreExternalRenderPlaying = false;

    AppRenderCoordinator(const AppRenderCoordinator&) = delete;
    AppRenderCoordinator& operator=(const AppRenderCoordinator&) = delete;

private:
    AppRenderCoordinator();
    ~AppRenderCoordinator() = default;
};
