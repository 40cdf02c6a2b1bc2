// The screen's answers to a picture-in-picture controller. This platform never makes one (its
// support check says no), so these only run when a controller is made with the screen as its
// delegates; the button does nothing.

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Playback/PlayerPip.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/CMTimebase.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIApplication.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Whole seconds × timescale; a time that is not finite or does not fit counts as 0.
CMTime wholeSecondsTime(double seconds, float timescale) {
    // A timescale of 23.976 becomes 23, while 0, 0.5 or NaN falls back to 24, so the divisor of
    // the time made below is a whole number of at least 1.
    const double scale = std::isfinite(timescale) && timescale >= 1 && timescale <= std::numeric_limits<int32_t>::max()
                             ? std::floor(timescale)
                             : 24;
    // The fraction goes before scaling, not after: 61.9 seconds at 24 gives 61 × 24 = 1464, where
    // scaling first would give 1485.
    const double value = std::isfinite(seconds) ? std::trunc(seconds) * scale : 0;
    // The bound sits just under the largest int64_t, about 9.22e18, because casting a double
    // beyond that range is undefined behaviour.
    const bool fits = std::fabs(value) < 9.2e18;
    return CMTime::make(fits ? static_cast<int64_t>(value) : 0, static_cast<int32_t>(scale));
}

} // namespace

void VideoPlayerVC::pipAction(UIButton&) {}

// Both the failed start and the coming stop run this before tearDown, so the pending aspect ratio
// is read while the shared state still stands.
void VideoPlayerVC::restoreLayoutAfterPictureInPicture() {
    if (renderViewTrailingConstraint) renderViewTrailingConstraint->setConstant(0);
    if (renderViewBottomConstraint) renderViewBottomConstraint->setConstant(0);
    auto manager = playerManager();
    manager->aspectRatio = PlayerPip::shared().pendingRestoreAspectRatio.value_or(VideoAspectRatio::ratio_default);
    manager->requestVideoLayoutUpdate();
}

// The layer's timebase is moved first and the controller told second, so that when it asks for the
// playback state again the new position is already in place.
void VideoPlayerVC::syncPictureInPictureTime() {
    auto& pip = PlayerPip::shared();
    const CMTime time = wholeSecondsTime(playerManager()->mpvManager->getDouble("time-pos"), pip.currentTimescale);
    if (pip.bufferDisplayLayer)
        if (auto timebase = pip.bufferDisplayLayer->controlTimebase()) timebase->setTime(time);
    if (pip.pipController) pip.pipController->invalidatePlaybackState();
}

void VideoPlayerVC::setPlaying(AVPictureInPictureController&, bool playing) {
    if (playing)
        playerManager()->resume(true);
    else
        playerManager()->pause(true);
}

// Start and duration share one timescale: 90.7 seconds at 24 gives 0/24 and 2160/24. A duration
// that is not finite gives an empty range.
CMTimeRange VideoPlayerVC::timeRangeForPlayback(AVPictureInPictureController&) {
    const float timescale = PlayerPip::shared().currentTimescale;
    const CMTime duration = wholeSecondsTime(playerManager()->currentDuration, timescale);
    return {CMTime::make(0, duration.timescale), duration};
}

// Asks mpv itself rather than a flag kept by the screen, so a pause made by other means is
// reported too.
bool VideoPlayerVC::isPlaybackPaused(AVPictureInPictureController&) {
    return playerManager()->mpvManager->getFlag("pause");
}

void VideoPlayerVC::didTransitionToRenderSize(AVPictureInPictureController&, CMVideoDimensions size) {
    std::printf("pictureInPictureController(_:didTransitionToRenderSize:)  size is %d x %d\n", size.width, size.height);
}

// Both paths call the completion once. After a forward skip the time sync is queued and runs after
// the completion; after a backward or zero skip it runs before it.
void VideoPlayerVC::skipByInterval(AVPictureInPictureController&, CMTime interval, std::function<void()> completion) {
    const double seconds = interval.seconds();
    playerManager()->seekBy(seconds);
    if (seconds > 0) {
        // The queued block holds the screen weakly, so a skip made just before closing does not
        // keep it alive.
        std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->syncPictureInPictureTime();
        });
        if (completion) completion();
        return;
    }
    syncPictureInPictureTime();
    if (completion) completion();
}

void VideoPlayerVC::failedToStartPictureInPicture(AVPictureInPictureController&, const NSError& error) {
    std::printf("pictureInPictureController(_:failedToStartPictureInPictureWithError:) error: %s\n",
                error.localizedDescription().c_str());
    // Without the render view or its container there is no layout to put back, so only the log
    // line remains.
    if (!videoRenderView || !pipContainerView) return;
    restoreLayoutAfterPictureInPicture();
    PlayerPip::shared().tearDown(videoRenderView);
}

void VideoPlayerVC::pictureInPictureControllerWillStartPictureInPicture(AVPictureInPictureController& controller) {
    controller.invalidatePlaybackState();
    std::printf("pictureInPictureControllerWillStartPictureInPicture(_:)\n");
}

void VideoPlayerVC::pictureInPictureControllerDidStartPictureInPicture(AVPictureInPictureController&) {
    // Queued so that this callback returns to the controller before the app is suspended.
    DispatchQueue::main()->async([] { UIApplication::shared().suspend(); });
}

void VideoPlayerVC::pictureInPictureControllerWillStopPictureInPicture(AVPictureInPictureController&) {
    std::printf("pictureInPictureControllerWillStopPictureInPicture(_:)\n");
    if (!videoRenderView || !pipContainerView) return;
    restoreLayoutAfterPictureInPicture();
    PlayerPip::shared().tearDown(videoRenderView);
    // Only a stop in the background pauses. When the app is in front the video goes on playing in
    // the restored layout.
    if (UIApplication::shared().applicationState == UIApplicationState::background) {
        NotificationCenter::defaultCenter()->post(PlayerPip::pipStopInBackgroundNotification);
        playerManager()->pause(true);
    }
}
