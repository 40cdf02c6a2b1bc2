#pragma once
// Rendering on an external screen: the window on that screen (its root is the external display
// controller), the player screen that hands its video over, and whether the video plays there
// now. Made once. Main thread only.

#include <memory>

class UIWindow;
class VideoPlayerVC;

class AppRenderCoordinator {
public:
    static AppRenderCoordinator& shared();

    std::shared_ptr<UIWindow> externalWindow;
    std::weak_ptr<VideoPlayerVC> relatedPlayerVC;
    bool isPlayingOnExternalScreen = false;

private:
    AppRenderCoordinator() = default;
};
