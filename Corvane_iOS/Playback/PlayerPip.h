#pragma once
// The classic player's picture-in-picture state, one for the process. This platform has no
// picture in picture, so no controller is ever made: `pipController` stays empty, the display
// layer is never fed, and every "is it active" question answers no. Main thread.

#include "Corvane_iOS/Model/VideoAspectRatio.h"

#include <memory>
#include <optional>

class AVPictureInPictureController;
class AVSampleBufferDisplayLayer;
class UIView;
class UIViewController;

class PlayerPip {
public:
    static PlayerPip& shared();

    std::shared_ptr<AVPictureInPictureController> pipController;
    std::shared_ptr<AVSampleBufferDisplayLayer> bufferDisplayLayer;
    std::weak_ptr<UIViewController> relatedPlayerVC;
    std::weak_ptr<UIView> relatedRenderView;
    bool appBecomeActivePIPDestoried = false;
    std::optional<VideoAspectRatio> pendingRestoreAspectRatio;
    // The frame rate of the file playing (24 without one); every time handed to the platform
    // is counted in it.
    float currentTimescale = 24.0f;

    // Posted by the player screen when picture in picture stops in the background.
    static constexpr const char* pipStopInBackgroundNotification = "kNotificationPipStopInBackground";

    bool isPictureInPictureActive() const;
    // Shows the render view again; unless the flag says the arrangement is already gone, stops
    // feeding the layer and ends picture in picture.
    void tearDown(const std::shared_ptr<UIView>& renderView);
    // The player screen's hand-back when picture in picture failed to start or will stop: the
    // same steps as tearDown.
    void restoreRenderView(const std::shared_ptr<UIView>& renderView) { tearDown(renderView); }

private:
    PlayerPip();
};
