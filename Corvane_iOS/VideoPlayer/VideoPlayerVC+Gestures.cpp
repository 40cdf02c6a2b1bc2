// The classic screen's touch controls: taps show and hide the panel, a double tap jumps or
// toggles pause, a slide on the video changes brightness, volume or the position, a drag on
// a progress bar seeks (with a thumbnail box when asked), and a long press plays faster while
// held. On the desktop the mouse drives the same recognizers, and a touchpad's two-finger
// scroll over the video slides too.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/VideoPlayer/VideoPreviewView.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewPropertyAnimator.h"

#include <algorithm>
#include <cmath>

namespace {

using State = UIGestureRecognizer::State;

// Cancelled and failed count as ends too. Without them, a gesture taken over by the system would
// leave its timers, flags or raised speed behind.
bool isEnd(State state) { return state == State::ended || state == State::cancelled || state == State::failed; }

bool onExternalScreen() { return AppRenderCoordinator::shared().isPlayingOnExternalScreen; }

// Changed events are passed over, so a drag gives one tap at its start and one at its end instead
// of a steady buzz. A cancelled gesture gives none at its end.
void playHapticIfNeeded(const UIGestureRecognizer& recognizer) {
    if (!CXDefaults::boolForKey("enableVibrationFeedback", true)) return;
    if (recognizer.state() != State::began && recognizer.state() != State::ended) return;
    UIImpactFeedbackGenerator(UIImpactFeedbackGenerator::FeedbackStyle::soft).impactOccurred();
}

std::string timeText(double seconds) { return MediaTime(seconds).stringRepresentation(0); }

// The time under the finger, and with "progressBarTimeType" 1 the time left after it.
void showScrubTimes(VideoPlayerVC& screen, double duration, float value) {
    // With a duration of 600 and a value of 0.25, both position labels show 150 seconds, and with
    // the setting at 1 the other two show 450 seconds behind a minus sign. With another setting
    // those two are left as they are.
    const std::string at = timeText(duration * value);
    screen.currentTimeLabel->setText(at);
    screen.leftTimeLabel->setText(at);
    if (CXDefaults::integer("progressBarTimeType", 0) != 1) return;
    const std::string left = "-" + timeText(duration * (1 - value));
    screen.totalTimeLabel->setText(left);
    screen.rightTimeLabel->setText(left);
}

// The value and the drawn width are separate, so they are set together: 0.5 on a bar 300 wide
// gives a constant of 150. `value` is expected within 0 to 1, which the callers see to, and the
// slider must already have its size.
void setSliderFraction(CXPlaybackSlider& slider, float value) {
    slider.setValue(value);
    slider.progressViewWidthConstraint()->setConstant(slider.bounds().width() * value);
}

} // namespace

void VideoPlayerVC::setupGestures() {
    // The views own the recognizers and the screen owns the views, so a strong capture in a
    // handler would form a cycle and the screen would not be released.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // Wraps a member function into a handler that does nothing once the screen is gone.
    auto to = [weak](void (VideoPlayerVC::*handler)(UIGestureRecognizer&)) {
        return [weak, handler](UIGestureRecognizer& recognizer) {
            if (auto self = weak.lock()) ((*self).*handler)(recognizer);
        };
    };
    auto tap = [&](UIView& view, void (VideoPlayerVC::*handler)(UIGestureRecognizer&), int taps) {
        auto recognizer = std::make_shared<UITapGestureRecognizer>(to(handler));
        recognizer->numberOfTapsRequired = taps;
        view.addGestureRecognizer(recognizer);
        return recognizer;
    };
    auto pan = [&](UIView& view, void (VideoPlayerVC::*handler)(UIGestureRecognizer&)) {
        auto recognizer = std::make_shared<UIPanGestureRecognizer>(to(handler));
        view.addGestureRecognizer(recognizer);
        return recognizer;
    };
    auto longPress = [&](UIView& view) {
        // The recognizer is not returned, so the panel's long press is looked up by type further
        // down.
        auto recognizer = std::make_shared<UILongPressGestureRecognizer>(to(&VideoPlayerVC::handleLongPress));
        recognizer->minimumPressDuration = 0.5;
        view.addGestureRecognizer(recognizer);
    };

    // On the whole screen, so that it hears the pointer over the picture and over the controls.
    view()->addGestureRecognizer(std::make_shared<UIHoverGestureRecognizer>(to(&VideoPlayerVC::handlePointerHover)));
    // The picture and the panel have a tap each with opposite jobs: a tap on the picture shows the
    // controls, and one on the panel lying over it hides them.
    auto videoTap = tap(*videoRenderView, &VideoPlayerVC::handleTap, 1);
    auto panelTap = tap(*controlView, &VideoPlayerVC::handlePanelBgTap, 1);
    pan(*videoRenderView, &VideoPlayerVC::handleSlide)->allowedScrollTypesMask =
        UIPanGestureRecognizer::ScrollType::continuous;
    // The panel covers the picture while it shows, so the slide, double tap and long press are
    // registered on both views with the same handlers.
    auto panelSlide = pan(*controlView, &VideoPlayerVC::handleSlide);
    pan(*sliderBgView, &VideoPlayerVC::handleProgressSlider);
    pan(*castSliderBgView, &VideoPlayerVC::handleCastProgressSlider);
    // A click on the bar seeks to where it landed.
    tap(*sliderBgView, &VideoPlayerVC::handleProgressBarClick, 1);
    longPress(*videoRenderView);
    longPress(*controlView);
    // The filter for double taps: two quick presses on a button must stay two presses and not
    // become a jump or a pause.
    auto delegate = [weak](UIGestureRecognizer& recognizer, const UITouch& touch) {
        auto self = weak.lock();
        return self ? self->gestureRecognizerShouldReceiveTouch(recognizer, touch) : true;
    };
    auto videoDoubleTap = tap(*videoRenderView, &VideoPlayerVC::handleDoubleTap, 2);
    videoDoubleTap->shouldReceiveTouch = delegate;
    auto panelDoubleTap = tap(*controlView, &VideoPlayerVC::handleDoubleTap, 2);
    panelDoubleTap->shouldReceiveTouch = delegate;
    // A single tap waits until the double tap has failed. Otherwise the first half of a double tap
    // would already show or hide the panel, at the price of a short delay for single taps.
    videoTap->requireToFail(videoDoubleTap);
    panelTap->requireToFail(panelDoubleTap);
    // The bar's touches are its own: the panel's taps, slide and long press never take them.
    auto offTheBar = [weak](UIGestureRecognizer&, const UITouch& touch) {
        auto self = weak.lock();
        auto view = touch.view.lock();
        // A touch counts as the bar's when its view is sliderBgView or lies inside it. If the
        // screen or the touched view is gone, the touch is let through.
        return !(self && view && view->isDescendant(self->sliderBgView.get()));
    };
    panelTap->shouldReceiveTouch = offTheBar;
    panelSlide->shouldReceiveTouch = offTheBar;
    // Runs over the recognizers added to controlView above and filters the long press among them,
    // so it has to stay after the longPress calls.
    for (const auto& recognizer : controlView->gestureRecognizers())
        if (dynamic_cast<UILongPressGestureRecognizer*>(recognizer.get())) recognizer->shouldReceiveTouch = offTheBar;
    // Replaces the filter set above, since a recognizer holds just one. Both conditions must
    // agree: the touch is off the bar and not on a button.
    panelDoubleTap->shouldReceiveTouch = [offTheBar, delegate](UIGestureRecognizer& recognizer, const UITouch& touch) {
        return offTheBar(recognizer, touch) && delegate(recognizer, touch);
    };
    // The bar's background takes every touch on it, the thin slider's too, so that a click
    // anywhere on the bar reaches the bar's tap.
    playbackSlider->setUserInteractionEnabled(false);
    playbackSlider->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->handleProgressSliderTouchUp();
        },
        UIControlEvents::touchUpInside);
}

// Refuses a touch that landed on a button. A touch whose view no longer exists is accepted.
bool VideoPlayerVC::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const UITouch& touch) {
    auto view = touch.view.lock();
    return !(view && std::dynamic_pointer_cast<UIButton>(view));
}

// ---- Taps ----

void VideoPlayerVC::handleTap(UIGestureRecognizer&) {
    speedView->setHidden(true);
    // Showing the panel goes through the same setter that the hover handler uses.
    setControlPanelHidden(false);
}

// A pointer moving over the screen brings the hidden controls back, as a tap does, and keeps
// them up while it moves: otherwise a click on a control that hid meanwhile only shows them.
void VideoPlayerVC::handlePointerHover(UIGestureRecognizer& recognizer) {
    const auto state = recognizer.state();
    // The end of a hover is ignored, so the countdown set by the last movement simply runs out.
    if (state != UIGestureRecognizer::State::began && state != UIGestureRecognizer::State::changed) return;
    if (isControlPanelHidden) setControlPanelHidden(false);
    else scheduleControlPanelHiddenTimer();
}

void VideoPlayerVC::handlePanelBgTap(UIGestureRecognizer&) {
    speedView->setHidden(true);
    setControlPanelHidden(true);
}

void VideoPlayerVC::handleDoubleTap(UIGestureRecognizer& recognizer) {
    if (onExternalScreen()) return;
    speedView->setHidden(true);
    auto manager = playerManager();
    // Jumps and pauses need a loaded video and an unlocked screen. This comes after the speed
    // notice is hidden, so a double tap clears the notice even when it does no more.
    if (isLocked || !manager->isVideoLoaded) return;
    if (CXDefaults::boolForKey("doubleTapJump", true)) {
        // Measured in the render view even if the panel took the tap, so the zones stay with the
        // picture. At a width of 400, x up to 80 rewinds, x from 320 jumps ahead, and the part
        // between falls through to pause or resume.
        const double x = recognizer.location(videoRenderView.get()).x;
        const double w = videoRenderView->frame().width();
        if (x <= 0.2 * w) {
            showJumpOSD(false);
            manager->seekBy(-double(CXDefaults::integer("DefaultRewindJumpInterval", 10)));
            return;
        }
        if (x >= 0.8 * w) {
            showJumpOSD(true);
            manager->seekBy(double(CXDefaults::integer("DefaultJumpInterval", 10)));
            return;
        }
    }
    // Also reached from the edges when "doubleTapJump" is off; then the whole picture toggles
    // pause.
    if (manager->mpvManager->getFlag("pause")) {
        showPlayPauseOSD(false);
        manager->resume(true);
    } else {
        showPlayPauseOSD(true);
        manager->pause(true);
    }
}

// ---- Slide on the video ----

void VideoPlayerVC::handleSlide(UIGestureRecognizer& recognizer) {
    auto manager = playerManager();
    // Checked on each event and not just at the start, so a slide stops having an effect as soon
    // as the screen is locked, goes to the background or moves to an external display.
    if (onExternalScreen() || !manager->isVideoLoaded || isLocked || !isActive) return;
    speedView->setHidden(true);
    auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
    const CGPoint p = pan.location(videoRenderView.get());
    const CGPoint v = pan.velocity(videoRenderView.get());
    const State state = recognizer.state();

    if (state == State::began) {
        // Stopped for the length of the slide; the end of the gesture schedules it again.
        if (controlPanelHiddenTimer) controlPanelHiddenTimer->invalidate();
        setControlPanelHidden(true);
        // The direction is settled once, from the speed at the start, and holds for the whole
        // slide even if the finger then turns. With both speeds equal, neither branch applies and
        // the type stays none.
        if (std::fabs(v.y) < std::fabs(v.x)) {
            // Stopping with true ends the last fade without running its completion, which would
            // otherwise hide the read-out that is about to show.
            if (centerTimeViewAnimator) centerTimeViewAnimator->stopAnimation(true);
            // A fade stopped half way would leave the read-out dim.
            centerTimeView->setAlpha(1);
            centerTimeView->setHidden(false);
            sliderGestureType = SliderGestureType::progress;
            // The start value and the start point are kept so that later events work from the
            // total distance. Adding up small steps would gather rounding errors.
            slidePositionOnGestureBegain = playbackSlider->value();
            horizontalTranslationOnGestureBegain = p.x;
        } else if (std::fabs(v.y) > std::fabs(v.x)) {
            // The left half is for brightness and the right for volume. At a width of 400, x = 200
            // still belongs to brightness.
            sliderGestureType = p.x <= 0.5 * videoRenderView->frame().width() ? SliderGestureType::brightness
                                                                              : SliderGestureType::volume;
        }
        switch (sliderGestureType) {
        case SliderGestureType::brightness:
            // Loads the meter with the present brightness, because the changed events add their
            // steps to the meter's value.
            systemControlProgress->setProgress(static_cast<float>(UIScreen::main()->brightness()));
            break;
        case SliderGestureType::volume: systemControlProgress->setProgress(systemVolume()); break;
        case SliderGestureType::progress:
            // Playback holds still while the target is chosen; finishProgressSlide starts it
            // again.
            if (manager->isVideoLoaded) manager->pause(true);
            break;
        case SliderGestureType::none: break;
        }
    } else if (state == State::changed) {
        // The step depends on speed, and y grows downwards, so the sign is turned: moving up at
        // 1000 points a second gives -1000 / -20000 = 0.05 per event.
        const float d = static_cast<float>(v.y / -20000);
        switch (sliderGestureType) {
        case SliderGestureType::volume:
            setSystemVolume(systemVolume() + d);
            // The volume is read back after it was set, so the panel shows what the system
            // accepted.
            showSystemPanel(false, systemVolume());
            break;
        case SliderGestureType::brightness: {
            const float brightness = systemControlProgress->progress() + d;
            UIScreen::main()->setBrightness(brightness);
            showSystemPanel(true, brightness);
            break;
        }
        case SliderGestureType::progress:
            if (manager->isVideoLoaded) {
                // The distance is taken from the start of the slide. On a screen 400 wide, 200 to
                // the right adds 200 / 10 / 400 = 0.05, so a start at 0.30 previews 0.35; in a
                // video of 7200 seconds that is 360 seconds.
                const double dx = p.x - horizontalTranslationOnGestureBegain;
                const double screenWidth = UIScreen::main()->bounds().width();
                // A whole screen width of movement moves a tenth of the file.
                if (screenWidth > 0)
                    previewSlideProgress(
                        slidePositionOnGestureBegain + static_cast<float>(std::min(dx, screenWidth) / 10 / screenWidth));
            }
            break;
        case SliderGestureType::none: break;
        }
    } else if (isEnd(state)) {
        scheduleControlPanelHiddenTimer();
        // Must run before the type is cleared, as the type tells whether a seek is due. The slider
        // still holds the last previewed value, which becomes the target.
        if (sliderGestureType == SliderGestureType::progress) finishProgressSlide(playbackSlider->value());
        // Back to none, so a next slide that settles on no direction does not inherit this one's.
        sliderGestureType = SliderGestureType::none;
        slidePositionOnGestureBegain = 0;
        std::weak_ptr<UIView> weakReadOut = centerTimeView;
        centerTimeViewAnimator = UIViewPropertyAnimator::make(0.2, UIViewAnimationOptions::curveEaseInOut, [weakReadOut] {
            if (auto view = weakReadOut.lock()) view->setAlpha(0);
        });
        // Hides the read-out after a completed fade and restores its alpha, so that it is opaque
        // when it is next shown.
        centerTimeViewAnimator->addCompletion([weakReadOut](UIViewPropertyAnimator::Position position) {
            auto view = weakReadOut.lock();
            if (!view || position != UIViewPropertyAnimator::Position::end) return;
            view->setHidden(true);
            view->setAlpha(1);
        });
        // The read-out stays readable for half a second before the fade of 0.2 seconds.
        centerTimeViewAnimator->startAnimation(0.5);
    }
    playHapticIfNeeded(recognizer);
}

void VideoPlayerVC::previewSlideProgress(float f) {
    // Written as a negated range so that NaN is refused as well. A value outside 0 to 1 is
    // dropped, not clamped, so the bar stays at the last accepted place.
    if (!(f >= 0 && f <= 1)) return;
    if (controlPanelHiddenTimer) controlPanelHiddenTimer->invalidate();
    setSliderFraction(*playbackSlider, f);
    updatePlaybackSliderHeight(true);
    auto manager = playerManager();
    const double duration = manager->currentDuration;
    const double t = duration * f;
    showScrubTimes(*this, duration, f);
    centerProgressView->setValue(f);
    // Whole seconds between the target and mpv's position, rounded down. From 100, a target of
    // 130.5 gives 30 and the forward sign; 99.5 gives -1 and the backward sign; 100.4 gives 0 and
    // neither.
    const double diff = std::floor(t - manager->mpvManager->getDouble("time-pos"));
    centerTimeIntervalLabel->setText(timeText(std::fabs(diff)));
    backwardTimeImageView->setHidden(!(diff < 0));
    forwardTimeImageView->setHidden(!(diff > 0));
}

// The common end of a slide on the picture and of a click on the bar. It resumes in either case,
// so a click on the bar also sets a paused video going.
void VideoPlayerVC::finishProgressSlide(float f) {
    scheduleControlPanelHiddenTimer();
    updatePlaybackSliderHeight(false);
    auto manager = playerManager();
    // Seeking comes before resuming, so that playback picks up from the new place.
    manager->seekTo(manager->currentDuration * f, true);
    manager->resume(true);
}

void VideoPlayerVC::seekToSliderValue(float value) { finishProgressSlide(value); }

// Takes its target from the slider, so the caller must have moved the slider first.
void VideoPlayerVC::handleProgressSliderTouchUp() {
    seekToSliderValue(playbackSlider->value());
    scheduleControlPanelHiddenTimer();
}

// ---- Dragging the progress bars ----

void VideoPlayerVC::handleProgressSlider(UIGestureRecognizer& recognizer) {
    const State state = recognizer.state();
    auto manager = playerManager();
    if (!manager->isVideoLoaded || isLocked || !isActive) {
        // A drag that began stays no drag for ever: the time labels would stay frozen.
        if (isEnd(state) && isSlidingProgress) endBarDrag();
        return;
    }
    if (state == State::began) {
        if (controlPanelHiddenTimer) controlPanelHiddenTimer->invalidate();
        // Tells the rest of the screen that a finger holds the bar. endBarDrag must clear it,
        // whichever way the drag ends.
        isSlidingProgress = true;
        if (CXDefaults::boolForKey("showProgressImage", false)) {
            videoPreviewView = VideoPreviewView::loadFromNib();
            controlView->addSubview(videoPreviewView);
            previewHorizontalConstraint = std::make_shared<NSLayoutConstraint>(0);
            if (manager->currentPlayableMediaItem) {
                const auto& item = *manager->currentPlayableMediaItem;
                // A square is assumed when the size is missing or zero; the product test also
                // keeps the division below from having a zero height.
                double aspect = 1;
                if (item.videoDisplayWidth && item.videoDisplayHeight &&
                    double(*item.videoDisplayWidth) * double(*item.videoDisplayHeight) >= 1)
                    aspect = double(*item.videoDisplayWidth) / double(*item.videoDisplayHeight);
                // 1920 x 1080 gives an aspect of 1.78 and a box of 180 x 101.25, 1080 x 1920 gives
                // 100 x about 178, and an unknown size gives 100 x 100.
                const double width = aspect > 1 ? 180 : 100;
                layoutVideoPreview(width, width / aspect);
            }
        }
    } else if (state == State::changed) {
        // The thumb stays under the pointer.
        const float value = barFraction(recognizer);
        setSliderFraction(*playbackSlider, value);
        updatePlaybackSliderHeight(true);
        const double duration = manager->currentDuration;
        showScrubTimes(*this, duration, value);
        if (videoPreviewView && previewHorizontalConstraint) {
            // The box may travel the bar's width less its own, so it stays within the bar's ends:
            // with a bar of 380 and a box of 180, 0.5 gives 100 and 1 gives 200.
            previewHorizontalConstraint->setConstant((playbackSlider->frame().width() - videoPreviewView->frame().width()) *
                                                     value);
            // The constraint here is just a store for the offset; the box moves when
            // layoutVideoPreview reads it and sets the frame.
            layoutVideoPreview(videoPreviewView->frame().width(), videoPreviewView->frame().height());
            if (manager->currentPlayableMediaItem)
                videoPreviewView->updatePreview(*manager->currentPlayableMediaItem, manager->previewThumbnails, value,
                                              duration);
        }
    } else if (isEnd(state)) {
        endBarDrag();
        scheduleControlPanelHiddenTimer();
        // endBarDrag leaves the slider's value alone, so it can still be read here. Unlike
        // finishProgressSlide, a drag does not resume: a paused video stays paused at the new
        // place.
        manager->seekTo(manager->currentDuration * playbackSlider->value(), true);
    }
    playHapticIfNeeded(recognizer);
}

// The pointer's place along the bar as a share of its width: x = 75 on 300 gives 0.25, and a
// pointer beyond the right end gives 1. A bar without a width gives 0 instead of dividing by zero.
float VideoPlayerVC::barFraction(UIGestureRecognizer& recognizer) {
    const double width = playbackSlider->bounds().width();
    if (width <= 0) return 0;
    return static_cast<float>(std::clamp(recognizer.location(playbackSlider.get()).x / width, 0.0, 1.0));
}

void VideoPlayerVC::handleProgressBarClick(UIGestureRecognizer& recognizer) {
    auto manager = playerManager();
    if (!manager->isVideoLoaded || isLocked || !isActive) return;
    const float value = barFraction(recognizer);
    // The slider is moved first, because handleProgressSliderTouchUp takes its target from there.
    setSliderFraction(*playbackSlider, value);
    showScrubTimes(*this, manager->currentDuration, value);
    handleProgressSliderTouchUp();
}

// Clears what a drag on the main bar set up. If no preview was made, just the flag, the two empty
// pointers and the bar's height are dealt with, so it suits drags with and without thumbnails.
void VideoPlayerVC::endBarDrag() {
    isSlidingProgress = false;
    if (videoPreviewView) {
        // Cancelled before the box goes, so that a picture still being made is not delivered to a
        // discarded view.
        videoPreviewView->cancelPendingPreview();
        videoPreviewView->removeFromSuperview();
    }
    videoPreviewView.reset();
    previewHorizontalConstraint.reset();
    updatePlaybackSliderHeight(false);
}

void VideoPlayerVC::layoutVideoPreview(double width, double height) {
    // Leading edge on the bar's plus the offset; bottom 8 points above the control stack.
    const CGRect bar = playbackSlider->convert(playbackSlider->bounds(), controlView.get());
    // Both rectangles are converted to controlView's coordinates, because the box is its subview.
    const CGRect stack = controlStackView->convert(controlStackView->bounds(), controlView.get());
    const double offset = previewHorizontalConstraint ? previewHorizontalConstraint->constant() : 0;
    // With the bar at x = 20, an offset of 100, the stack's top at 600 and a height of 100, the
    // box lands at x = 120 and y = 600 - 8 - 100 = 492.
    videoPreviewView->setFrame({{bar.minX() + offset, stack.minY() - 8 - height}, {width, height}});
}

void VideoPlayerVC::handleCastProgressSlider(UIGestureRecognizer& recognizer) {
    const State state = recognizer.state();
    auto manager = playerManager();
    if (!manager->isVideoLoaded || isLocked || !isActive) {
        // The same rule as on the main bar: a drag that ends while input is refused must still
        // clear the flag. There is no preview here, so endBarDrag is not needed.
        if (isEnd(state) && isSlidingProgress) {
            isSlidingProgress = false;
            updateCastPlaybackSliderHeight(false);
        }
        return;
    }
    auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
    const double vx = pan.velocity(sliderBgView.get()).x;
    if (state == State::began) {
        isSlidingProgress = true;
    } else if (state == State::changed) {
        const double barWidth = castSliderBgView->bounds().width();
        // This bar moves by speed and not by the pointer's place: 600 points a second on a bar 300
        // wide gives 600 / 300 / 60, about 0.033 per event. The thumb thus moves on from its old
        // value and does not jump to the finger.
        const double step = barWidth > 0 ? vx / barWidth / 60 : 0;
        const float value = std::clamp(castPlaybackSlider->value() + static_cast<float>(step), 0.0f, 1.0f);
        setSliderFraction(*castPlaybackSlider, value);
        updateCastPlaybackSliderHeight(true);
        const double duration = manager->currentDuration;
        showScrubTimes(*this, duration, value);
    } else if (isEnd(state)) {
        isSlidingProgress = false;
        updateCastPlaybackSliderHeight(false);
        // The target is the slider's last value, as the drag gathered it step by step.
        manager->seekTo(manager->currentDuration * castPlaybackSlider->value(), true);
    }
    playHapticIfNeeded(recognizer);
}

// ---- Long press ----

void VideoPlayerVC::handleLongPress(UIGestureRecognizer& recognizer) {
    auto manager = playerManager();
    const State state = recognizer.state();
    // A pause during the press must not leave the raised speed behind.
    const bool restoring = isEnd(state) && longPressRaisedSpeed_;
    // Press events are ignored on an external display, when locked or when paused, except for an
    // end that still has a raised speed to take back.
    if (!restoring && (onExternalScreen() || isLocked || manager->mpvManager->getFlag("pause"))) return;
    auto& mpv = *manager->mpvManager;
    if (state == State::began) {
        // Kept on the manager so that the end of the press returns to the speed chosen before, for
        // example 1.25, and not simply to 1.
        manager->speedBeforeChange = mpv.getDouble("speed");
        // A speed of zero or less is no usable value to go back to, so the speed is then left
        // alone.
        if (manager->speedBeforeChange > 0) {
            const auto speed = CXDefaults::integer("LongPressSpeed", 2);
            mpv.setDouble("speed", double(speed));
            // Set only when the speed was really changed, since it is what lets the end of the
            // press past the check at the top.
            longPressRaisedSpeed_ = true;
            speedViewLabel->setText(std::to_string(speed) + "x");
        }
        speedView->setHidden(false);
        std::weak_ptr<UIView> weakNotice = speedView;
        // The notice stays for a second and then fades within 0.2. The completion restores the
        // alpha, so it is opaque when it is shown again.
        UIView::animate(
            0.2, 1.0, 0,
            [weakNotice] {
                if (auto view = weakNotice.lock()) view->setAlpha(0);
            },
            [weakNotice](bool) {
                if (auto view = weakNotice.lock()) {
                    view->setHidden(true);
                    view->setAlpha(1);
                }
            });
    } else if (isEnd(state)) {
        if (manager->speedBeforeChange > 0) mpv.setDouble("speed", manager->speedBeforeChange);
        longPressRaisedSpeed_ = false;
        // Hides the notice at once if the press was shorter than its fade.
        speedView->setHidden(true);
    }
    // The conditions are asked again because an end that restores the speed gets here even when
    // paused or locked; it then gives no haptic tap.
    if (!(onExternalScreen() || isLocked || mpv.getFlag("pause"))) playHapticIfNeeded(recognizer);
}
