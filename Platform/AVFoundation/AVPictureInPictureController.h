#pragma once
// Picture in picture: a floating system window that keeps showing a sample-buffer display
// layer while the app is elsewhere. No Linux desktop offers such a window to an app, so
// isPictureInPictureSupported() is false, isPictureInPicturePossible stays false and a start
// request only tells the delegate that it failed. Callers check support first and take their
// inline path. Main thread only.

#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/Combine/Published.h"
#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/CoreMedia/CMTime.h"

#include <functional>
#include <memory>

class AVPictureInPictureController;
class AVSampleBufferDisplayLayer;

class AVPictureInPictureControllerDelegate {
public:
    virtual ~AVPictureInPictureControllerDelegate() = default;
    virtual void pictureInPictureControllerWillStartPictureInPicture(AVPictureInPictureController&) {}
    virtual void pictureInPictureControllerDidStartPictureInPicture(AVPictureInPictureController&) {}
    virtual void failedToStartPictureInPicture(AVPictureInPictureController&, const NSError&) {}
    virtual void pictureInPictureControllerWillStopPictureInPicture(AVPictureInPictureController&) {}
    virtual void pictureInPictureControllerDidStopPictureInPicture(AVPictureInPictureController&) {}
    // The app puts its player screen back; the completion says whether it did.
    virtual void restoreUserInterfaceForPictureInPictureStop(AVPictureInPictureController&,
                                                             std::function<void(bool)> completion) {
        completion(false);
    }
};

// What the window asks of the app that plays into the display layer.
class AVPictureInPictureSampleBufferPlaybackDelegate {
public:
    virtual ~AVPictureInPictureSampleBufferPlaybackDelegate() = default;
    virtual void setPlaying(AVPictureInPictureController&, bool playing) = 0;
    virtual CMTimeRange timeRangeForPlayback(AVPictureInPictureController&) = 0;
    virtual bool isPlaybackPaused(AVPictureInPictureController&) = 0;
    virtual void didTransitionToRenderSize(AVPictureInPictureController&, CMVideoDimensions size) = 0;
    // The completion must be called once the skip is done.
    virtual void skipByInterval(AVPictureInPictureController&, CMTime interval,
                                std::function<void()> completion) = 0;
    virtual bool shouldProhibitBackgroundAudioPlayback(AVPictureInPictureController&) { return false; }
};

class AVPictureInPictureController : public std::enable_shared_from_this<AVPictureInPictureController> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    struct ContentSource {
        std::shared_ptr<AVSampleBufferDisplayLayer> sampleBufferDisplayLayer;
        std::weak_ptr<AVPictureInPictureSampleBufferPlaybackDelegate> sampleBufferPlaybackDelegate;
    };

    // False here: there is no system window to float the video in.
    static bool isPictureInPictureSupported();

    static std::shared_ptr<AVPictureInPictureController> make(ContentSource contentSource);
    AVPictureInPictureController(PrivateKey, ContentSource contentSource);

    const ContentSource& contentSource() const { return contentSource_; }
    std::weak_ptr<AVPictureInPictureControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool canStartPictureInPictureAutomaticallyFromInline = false;

    // Observable; never true here.
    const Published<bool>& isPictureInPicturePossible() const { return possible_; }
    bool isPictureInPictureActive() const { return false; }

    // Reports failedToStartPictureInPicture (AVError::deviceNotAvailable) to the delegate from
    // a later main-queue task, as the platform reports a refused start.
    void startPictureInPicture();
    // Nothing is ever active: does nothing.
    void stopPictureInPicture() {}
    // Asks the window to read the play state and time range again; there is no window here.
    void invalidatePlaybackState() {}

private:
    ContentSource contentSource_;
    std::weak_ptr<AVPictureInPictureControllerDelegate> delegate_;
    Published<bool> possible_{false};
};
