// The classic screen's control overlay: set-up, the status bar (clock, battery, network,
// stream speed), showing and hiding the panel, the brightness and volume panel, the loading
// state, the slider's thickness, on-screen messages, skip buttons, pinch zoom, the cellular
// warning and the now-playing information.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/Downloads/NetworkSpeedCalculator.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/ClockText.h"
#include "Platform/MediaPlayer/MPMediaItemArtwork.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPVolumeView.h"
#include "Platform/UIKit/UIAccessibility.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIProgressView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Keeps the player's overlay in step with playback, the device and the network. setupControls
// prepares the views and starts a one-second status timer and the speed readout; later changes
// come from timers, gestures and network notices. setControlPanelHidden is the hub: it shows or
// hides the panel, moves the subtitles out of its way and restarts the countdown that hides it
// again. Playback state comes from the player manager and the user's choices from CXDefaults, both
// read when needed. Closures that use the screen later hold it weakly and do nothing once it is
// gone.
bool isPad() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

// `format` must hold exactly one conversion that fits a long long. The result is cut at 159
// characters, the buffer less its terminator.
std::string formatted(const std::string& format, long long value) {
    char text[160];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// A cross-dissolve of the screen's view in which `changes` run.
void crossDissolve(const std::function<void()>& changes, std::function<void(bool)> completion = {}) {
    UIView::animate(0.25, 0, UIViewAnimationOptions::transitionCrossDissolve, changes, std::move(completion));
}

// Shows `view` at once, then fades it out after half a second.
void flashAndFade(const std::shared_ptr<UIView>& view) {
    // Both are set because an earlier message may have left the view hidden or partly faded.
    view->setHidden(false);
    view->setAlpha(1);
    std::weak_ptr<UIView> weak = view;
    // The fade lasts 0.2 seconds after a wait of 0.5, so the view is gone about 0.7 seconds after
    // the call.
    UIView::animate(
        0.2, 0.5, 0,
        [weak] {
            if (auto v = weak.lock()) v->setAlpha(0);
        },
        [weak](bool) {
            if (auto v = weak.lock()) {
                // Hidden first and only then opaque again; the other way round the view would
                // flash back.
                v->setHidden(true);
                v->setAlpha(1);
            }
        });
}

} // namespace

// ---- Set-up ----

void VideoPlayerVC::setupControls() {
    // Digits of equal width keep these labels from shifting as the numbers change. The point size
    // of each label is kept.
    for (const auto& label : {currentTimeLabel, batteryPercentageLabel, totalTimeLabel, systemTimeLabel, leftTimeLabel,
                              rightTimeLabel, centerTimeIntervalLabel})
        label->setFont(UIFont::monospacedDigitSystemFont(label->font().pointSize, UIFont::Weight::regular));
    // The backgrounds are touched here and in setControlPanelHidden only while this setting is on.
    if (CXDefaults::boolForKey("playbackControlBG", true)) {
        topBGView->setHidden(false);
        bottomBGView->setHidden(false);
    }
    volumeView_ = MPVolumeView::make({{0, 0}, {0, 0}});
    // A volume view in the hierarchy keeps the system's own volume overlay from appearing. It is
    // made almost transparent rather than hidden, since a hidden one does not have that effect.
    volumeView_->setAlpha(0.00001);
    view()->addSubview(volumeView_);
    mpVolumeView = volumeView_;
    for (const auto& button : {speedBtn, castSpeedBtn}) {
        button->menu = speedMenu();
        button->showsMenuAsPrimaryAction = true;
    }
    speedView->layer().cornerRadius = 8;
    chapterBtn->showsMenuAsPrimaryAction = true;
    osdView->layer().cornerRadius = 8;
    videoColorInfoView->setHidden(true);
    videoColorInfoContentView->layer().cornerRadius = 4;
    videoColorInfoContentView->layer().borderWidth = 1;
    videoColorInfoContentView->layer().borderColor = UIColor(1, 0.1);

    // Called once by hand, or the clock and battery would stay unset until the timer's first tick
    // a second later.
    updateSystemStatus();
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    systemStatusTimer = Timer::scheduledTimer(1.0, true, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->updateSystemStatus();
    });
    speedCalculator->start([weak](const std::string& text) {
        // Labels may be changed only on the main queue, so the text is carried there whatever
        // queue reports the speed. The weak pointer is checked there, as the screen may close in
        // between.
        DispatchQueue::main()->async([weak, text] {
            auto self = weak.lock();
            if (!self) return;
            self->topSpeedLabel->setText(text);
            self->centerSpeedLabel->setText(text);
        });
    });
    view()->addGestureRecognizer(pinchGestureRecognizer());

    auto& shadow = castPosterImageContainerView->layer();
    shadow.shadowOpacity = 0.2;
    shadow.shadowColor = UIColor::black();
    shadow.shadowOffset = {4, 4};
    shadow.shadowRadius = 10;
    castPosterImage->setClipsToBounds(true);
    castPosterImage->layer().cornerRadius = 6;
    castBottomStackView->layer().cornerRadius = 10;

    // Spoken names for VoiceOver, as most of these buttons show an icon. A button and its casting
    // twin share one entry, so a new control needs a single row here.
    const std::pair<std::vector<std::shared_ptr<UIButton>>, const char*> labels[] = {
        {{backBtn, castBackBtn}, "Player.UI.Back.Btn"},
        {{previousBtn, castPreviousBtn}, "Player.UI.Previous.Btn"},
        {{rewindBtn, castRewindBtn}, "Player.UI.Rewind.Btn"},
        {{playPauseBtn, castPlayPauseBtn}, "Player.UI.PlayPause.Btn"},
        {{fastForwardBtn, castFastForwardBtn}, "Player.UI.FastForward.Btn"},
        {{nextBtn, castNextBtn}, "Player.UI.Next.Btn"},
        {{versionBtn, castVersionBtn}, "Player.UI.Version.Btn"},
        {{subtitleBtn, castSubtitleBtn}, "Player.UI.Subtitle.Btn"},
        {{scaleBtn}, "Player.UI.Scale.Btn"},
        {{fullScreenBtn}, "Player.UI.FullScreen.Btn"},
        {{playlistBtn, castPlaylistBtn}, "Player.UI.Playlist.Btn"},
        {{speedBtn, castSpeedBtn}, "Player.UI.Speed.Btn"},
        {{captureImgBtn}, "Player.UI.CaptureImg.Btn"},
        {{generateGifBtn}, "Player.UI.GenerateGif.Btn"},
        {{recordVideoBtn}, "Player.UI.RecordVideo.Btn"},
        {{lockScreenBtn}, "Player.UI.Lock.Btn"},
        {{changeOrientationBtn}, "Player.UI.ChangeOritation.Btn"},
        {{pipBtn}, "Player.UI.PIP.Btn"},
        {{settingBtn}, "Player.UI.Settings.Btn"},
        {{mirrorCastBtn}, "Player.UI.MirrorCast.Btn"},
        {{chapterBtn}, "Chapter.Title"},
    };
    for (const auto& [buttons, key] : labels)
        for (const auto& button : buttons) button->accessibilityLabel = localized(key);
}

// Reapplies the saved picture settings to the player when the user has locked them. Without the
// lock nothing is sent; a kind with no saved value is sent as 0.
void VideoPlayerVC::applyVideoColorSettings() {
    if (!CXDefaults::boolForKey("lockVideoColor", false)) return;
    const std::pair<VideoEqualizerType, const char*> kinds[] = {
        {VideoEqualizerType::brightness, "videoColorBrightnessMPV"},
        {VideoEqualizerType::contrast, "videoColorContrastMPV"},
        {VideoEqualizerType::hue, "videoColorHUEMPV"},
        {VideoEqualizerType::saturation, "videoColorSaturationMPV"},
        {VideoEqualizerType::gamma, "videoColorGammaMPV"},
    };
    for (const auto& [kind, key] : kinds) playerManager()->setVideoEqualizer(kind, CXDefaults::integer(key, 0), false);
}

// ---- Status bar ----

void VideoPlayerVC::updateSystemStatus() {
    // In the system's format, as the core player's clock.
    systemTimeLabel->setText(clockText(Date::now()));
    auto& device = UIDevice::current();
    // Must come before the reads below: while monitoring is off, the system reports a level of -1
    // and an unknown state.
    device.setBatteryMonitoringEnabled(true);
    const float level = device.batteryLevel();
    // A machine without a battery has no reading (-1): no "-100%" and no empty battery.
    if (level < 0) {
        batteryPercentageLabel->setText("");
        batteryImage->setImage(nullptr);
    } else {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f%%", double(level) * 100);
        batteryPercentageLabel->setText(percent);
        // Rounds down to a tenth and goes one step up to pick the image: 0.57 gives 5, then 60;
        // 0.03 gives 10.
        int n = static_cast<int>(std::trunc(level * 10)) * 10 + 10;
        // A full battery gives 110, for which the upper bound selects the 100 image.
        n = std::clamp(n, 10, 100);
        batteryImage->setImage(UIImage::named("ios_player_battery_" + std::to_string(n)));
    }
    const auto state = device.batteryState();
    // A full battery counts as charging, because the system reports that state only while plugged
    // in.
    const bool charging = state == UIDevice::BatteryState::charging || state == UIDevice::BatteryState::full;
    batteryChargingImage->setHidden(!(charging && !isPad()));
}

void VideoPlayerVC::updateNetworkIcon() {
    // A networkStatus function set on the screen takes precedence over the shared detector;
    // handleNetworkChanged makes the same choice, so icon and reaction agree.
    switch (networkStatus ? networkStatus() : NetworkInfoDetector::shared().storedStatusType()) {
    case NetworkStatusType::wifi: networkTypeImageView->setImage(UIImage::named("ios_network_wifi")); break;
    case NetworkStatusType::cellular: networkTypeImageView->setImage(UIImage::named("ios_network_cellular")); break;
    case NetworkStatusType::offline: networkTypeImageView->setImage(UIImage::named("ios_network_offline")); break;
    default: networkTypeImageView->setImage(nullptr); break;
    }
}

// ---- The panel ----

void VideoPlayerVC::setControlPanelHidden(bool hidden) {
    // While the video plays on an external screen, requests to show or hide the panel are ignored.
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return;
    const bool background = CXDefaults::boolForKey("playbackControlBG", true);
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // Hiding takes this path in any state. Showing takes it once the video is loaded; before that,
    // the path at the end shows a reduced panel.
    if (hidden || playerManager()->isVideoLoaded) {
        for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{leftStackView, controlStackView, settingBtn,
                                                                           mirrorCastBtn})
            v->setHidden(false);
        // The capture buttons have two conditions of their own: the screen is not locked and the
        // user has not switched them off.
        rightStackView->setHidden(isLocked || !CXDefaults::boolForKey("showCaptureButtons", true));
        crossDissolve([weak, hidden, background] {
            auto self = weak.lock();
            if (!self) return;
            self->isControlPanelHidden = hidden;
            self->controlView->setHidden(hidden);
            self->liftSubtitlesOverControls(!hidden);
            if (background) {
                self->topBGView->setHidden(hidden);
                self->bottomBGView->setHidden(hidden);
            }
            self->systemControlView->setHidden(true);
            // The box of a finished capture goes away with the next change of the panel, while
            // that of a running GIF or video recording stays.
            if (self->captureView && !self->isMakingGif && !self->isRecordingVideo) self->captureView->removeFromSuperview();
            // The old countdown ends before a new one starts; otherwise it could hide a panel that
            // was just shown.
            if (self->controlPanelHiddenTimer) self->controlPanelHiddenTimer->invalidate();
            if (!hidden) self->scheduleControlPanelHiddenTimer();
            self->setNeedsStatusBarAppearanceUpdate();
        });
        return;
    }
    // With no video loaded, playing and seeking have nothing to act on, so those controls are
    // switched off before the panel appears.
    disableControlsWhileLoading();
    crossDissolve([weak, background] {
        auto self = weak.lock();
        if (!self) return;
        self->controlView->setHidden(false);
        self->liftSubtitlesOverControls(true);
        if (background) {
            self->topBGView->setHidden(false);
            self->bottomBGView->setHidden(false);
        }
        self->scheduleControlPanelHiddenTimer();
    });
}

// The engine draws the subtitles at the bottom of the screen, where the bottom controls sit
// while they show: the text goes up above them, and back down when they hide.
void VideoPlayerVC::liftSubtitlesOverControls(bool lift) {
    int64_t points = 0;
    const double height = view()->bounds().height();
    // Lowering, or a view that has no height yet, sends 0; the height check also prevents a
    // division by zero.
    if (lift && height > 0) {
        // The panel's bounds are converted to the screen view's coordinates, because the lift is
        // measured from that view's bottom edge.
        const CGRect panel = videoControlView->convert(videoControlView->bounds(), view().get());
        // Despite its name the value is a percentage of the view's height, rounded up so the text
        // clears the panel. In a view 800 high with the panel starting at 700, 100 points are 12.5
        // percent, sent as 13. A panel below the bottom edge gives 0.
        points = int64_t(std::ceil(100 * std::max(0.0, height - panel.minY()) / height));
    }
    playerManager()->setSubtitleLift(points);
}

void VideoPlayerVC::controlPanelHiddenTimerAction() {
    // A screen reader needs the controls to stay where they are.
    if (UIAccessibility::isVoiceOverRunning()) return;
    setControlPanelHidden(true);
}

void VideoPlayerVC::showSystemPanel(bool isBrightness, float value) {
    // Clamped before the comparison, so pushing past the end, say 1.2 while the bar shows 1,
    // counts as no change.
    value = std::clamp(value, 0.0f, 1.0f);
    // An unchanged value neither shows the panel nor extends its time on screen.
    if (value == systemControlProgress->progress()) return;
    if (systemControlView->isHidden()) systemControlView->setHidden(false);
    systemControlTypeImgView->setImage(UIImage::named(
        isBrightness ? "ios_player_brightness" : (value == 0 ? "ios_player_volume_mute" : "ios_player_volume")));
    systemControlProgress->setProgress(value);
    // Each change restarts the second, so the panel stays up during a continuous drag and hides
    // one second after the last change.
    if (systemPanelHiddenTimer) systemPanelHiddenTimer->invalidate();
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    systemPanelHiddenTimer = Timer::scheduledTimer(1.0, false, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->hideSystemPanel();
    });
}

void VideoPlayerVC::hideSystemPanel() {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    crossDissolve([weak] {
        if (auto self = weak.lock()) self->systemControlView->setHidden(true);
    });
}

// ---- Loading ----

void VideoPlayerVC::disableControlsWhileLoading() {
    rightStackView->setHidden(true);
    settingBtn->setHidden(true);
    mirrorCastBtn->setHidden(true);
    for (const auto& button : {playPauseBtn, fastForwardBtn, rewindBtn}) button->setEnabled(false);
}

void VideoPlayerVC::enableControlsAfterLoading() {
    rightStackView->setHidden(false);
    settingBtn->setHidden(false);
    mirrorCastBtn->setHidden(false);
    // Comes after the general reveal above, so that it wins: the capture buttons stay hidden while
    // an external screen shows the video.
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) rightStackView->setHidden(true);
}

// ---- Slider ----

void VideoPlayerVC::updatePlaybackSliderHeight(bool expanded) {
    playbackSliderHeightConstraint->setConstant(expanded ? 8 : 6);
    // The radius is half the height, 4 for 8 and 3 for 6, which keeps the ends of the track round.
    // Change the two together.
    playbackSlider->setTrackRadius(expanded ? 4 : 3);
    view()->setNeedsLayout();
}

void VideoPlayerVC::updateCastPlaybackSliderHeight(bool expanded) {
    castPlaybackSliderHeightConstraint->setConstant(expanded ? 8 : 6);
    castPlaybackSlider->setTrackRadius(expanded ? 4 : 3);
    view()->setNeedsLayout();
}

// ---- On-screen messages ----

void VideoPlayerVC::showJumpOSD(bool forward) {
    osdImageView->setHidden(false);
    osdImageView->setImage(UIImage::named(forward ? "ios_player_playback_speed" : "ios_player_playback_speed_back"));
    // Forward and rewind have separate settings; either falls back to 10 seconds when nothing is
    // saved.
    const auto seconds = CXDefaults::integer(forward ? "DefaultJumpInterval" : "DefaultRewindJumpInterval", 10);
    osdTimeLabel->setText(formatted(localized(forward ? "OSD.Msg.FastForward" : "OSD.Msg.Rewind"), seconds));
    flashAndFade(osdView);
}

void VideoPlayerVC::showPlayPauseOSD(bool paused) {
    // The message view is shared with showJumpOSD, which turns the image on, so it has to be
    // turned off here.
    osdImageView->setHidden(true);
    osdTimeLabel->setText(localized(paused ? "OSD.Msg.Paused" : "OSD.Msg.Resumed"));
    flashAndFade(osdView);
}

// ---- Skip buttons, scale image ----

void VideoPlayerVC::updateSkipIntroButton() {
    auto manager = playerManager();
    // Without an engine the position counts as 0, which the test below turns into a hidden button.
    const double position = manager->mpvManager ? manager->mpvManager->getDouble("time-pos") : 0;
    // introTime is tested before it is read, as it may be absent. With an intro ending at 90
    // seconds the button shows after second 1 and is gone at 90. Automatic skipping makes it
    // needless.
    const bool show = manager->introTime && position > 1 && position < *manager->introTime &&
                      !CXDefaults::boolForKey("enableAutoSkipIntroCreditTime", false);
    skipIntroBtn->setHidden(!show);
}

void VideoPlayerVC::updateSkipEndButton() {
    auto manager = playerManager();
    const double position = manager->mpvManager ? manager->mpvManager->getDouble("time-pos") : 0;
    // Shows from the very second the credits start, and only if there is an adjacent item to go
    // to: with credits at 2400 it appears at 2400 exactly.
    const bool show = manager->endCreditTime && *manager->endCreditTime <= position && manager->hasAdjacentItem(true) &&
                      !CXDefaults::boolForKey("enableAutoSkipIntroCreditTime", false);
    skipEndBtn->setHidden(!show);
}

void VideoPlayerVC::updateScaleButtonImage() {
    const bool filling = playerManager()->aspectRatio == VideoAspectRatio::ratio_filling;
    // The icon stands for what a press will do, not for the current mode, so a filled picture gets
    // the default icon.
    scaleBtn->setImage(UIImage::named(filling ? "ios_player_scale_default" : "ios_player_scale_fill"));
}

// ---- Now playing ----

void VideoPlayerVC::updateNowPlayingInfo() {
    auto manager = playerManager();
    if (!manager->currentPlayableMediaItem) return;
    const auto& item = *manager->currentPlayableMediaItem;
    // This replaces the whole dictionary, so elapsed time and progress are missing until
    // updateNowPlayingProgress adds them again.
    MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(MPNowPlayingInfo{
        {MPMediaItemPropertyTitle, item.title}, {MPMediaItemPropertyPlaybackDuration, double(manager->currentDuration)}});
    // Title and duration are already published by now, so an item without a poster, or one whose
    // download fails, still shows them.
    if (!item.posterImage) return;
    CXUtils::fetchData(*item.posterImage, [](std::shared_ptr<UIImage> image) {
        if (!image) return;
        auto& center = MPNowPlayingInfoCenter::defaultCenter();
        // The entry is read afresh when the poster arrives, so progress written during the
        // download is kept. If it has been cleared meanwhile, the poster does not bring it back.
        auto info = center.nowPlayingInfo();
        if (!info) return;
        (*info)[MPMediaItemPropertyArtwork] =
            std::make_shared<MPMediaItemArtwork>(image->size(), [image](CGSize) { return image; });
        center.setNowPlayingInfo(info);
    });
}

void VideoPlayerVC::updateNowPlayingProgress(const MediaTime& currentTime, float progress) {
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    auto info = center.nowPlayingInfo();
    // Only extends an entry made by updateNowPlayingInfo; with none there, no bare progress is
    // published.
    if (!info) return;
    (*info)[MPNowPlayingInfoPropertyElapsedPlaybackTime] = currentTime.second;
    (*info)[MPNowPlayingInfoPropertyPlaybackProgress] = progress;
    center.setNowPlayingInfo(info);
}

// ---- Pinch zoom ----

void VideoPlayerVC::setPinchScale(double scale) {
    // Both axes get the same scale, which keeps the picture's proportions. A property that already
    // has the value is not written again.
    pinchScale = scale;
    auto& mpv = *playerManager()->mpvManager;
    for (const char* property : {"video-scale-x", "video-scale-y"})
        if (mpv.getDouble(property) != pinchScale) mpv.setDouble(property, pinchScale);
}

void VideoPlayerVC::handlePinch(UIGestureRecognizer& recognizer) {
    auto manager = playerManager();
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen || !manager->isVideoLoaded || isLocked || !isActive)
        return;
    // The cast relies on this handler being attached to pinch recognizers alone.
    auto& pinch = static_cast<UIPinchGestureRecognizer&>(recognizer);
    switch (pinch.state()) {
    // A recognizer starts every gesture at 1. Loading the current zoom lets a picture at 1.5
    // continue from there instead of jumping back to 1.
    case UIGestureRecognizer::State::began: pinch.scale = pinchScale; break;
    // The limits are not applied while the fingers move, so the picture may overshoot and then
    // settles when they lift.
    case UIGestureRecognizer::State::changed: setPinchScale(pinch.scale); break;
    case UIGestureRecognizer::State::ended:
    case UIGestureRecognizer::State::cancelled: {
        // With a maxScale of 3, for example, a pinch released at 3.4 animates back to 3, and one
        // released at 2 stays as it is.
        const double target = std::clamp(pinchScale, minScale, maxScale);
        if (target != pinchScale) {
            std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
            std::weak_ptr<UIGestureRecognizer> weakPinch = recognizer.shared_from_this();
            UIView::animate(0.25, [weak, weakPinch, target] {
                if (auto p = std::static_pointer_cast<UIPinchGestureRecognizer>(weakPinch.lock())) p->scale = target;
                if (auto self = weak.lock()) self->setPinchScale(target);
            });
        }
        // UIKit runs the animation's block before animate returns, so pinchScale already holds the
        // corrected value here and the restore button appears only for a zoomed picture.
        restoreScreenBtn->setHidden(pinchScale == 1);
        break;
    }
    default: break;
    }
}

// ---- Network ----

void VideoPlayerVC::handleNetworkChanged() {
    // Pausing invalidates main-loop timers and the reaction reads the current item: all of it
    // runs on the main queue, whatever queue posted the notice.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->updateNetworkIcon();
        auto manager = self->playerManager();
        const auto type = self->networkStatus ? self->networkStatus() : NetworkInfoDetector::shared().storedStatusType();
        if (type == NetworkStatusType::cellular) {
            const auto& item = manager->currentPlayableMediaItem;
            // A local file uses no mobile data, so it plays on without a warning.
            if (item && item->fileSourceType == FileSourceProviderType::Local) return;
            if (!CXDefaults::boolForKey("enableCellularSwitchoverAlert", true)) return;
            // Playback is held first, so that no stream data is used while the user decides.
            manager->pause(true);
            self->showCellularDataAlert();
        } else if (type == NetworkStatusType::wifi && self->cellularAlert) {
            // Wi-Fi resumes playback only when the warning is up, which means the pause came from
            // here; a pause by the user is not undone by a network change.
            self->cellularAlert->dismiss();
            self->cellularAlert.reset();
            manager->resume(true);
        }
    });
}

// Asks whether to go on over mobile data. The first handler resumes and the second stops playback.
// Both clear cellularAlert, because handleNetworkChanged takes a set pointer to mean that the
// question is still open.
void VideoPlayerVC::showCellularDataAlert() {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    cellularAlert = CXAlert::show(
        std::nullopt, localized("Alert.UseCellularData.Message"), CXAlertType::warning,
        localized("Alert.UseCellularData.Button"), std::nullopt, std::nullopt, true,
        [weak] {
            if (auto self = weak.lock()) {
                self->playerManager()->resume(true);
                self->cellularAlert.reset();
            }
        },
        [weak] {
            if (auto self = weak.lock()) {
                self->playerManager()->stop(true);
                self->cellularAlert.reset();
            }
        });
}
